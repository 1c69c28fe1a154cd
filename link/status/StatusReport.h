// StatusReport: what the link's work tells whoever keeps its status.
//
// The work pass and the shell report here, and the printer layer reports to
// the same keeper through its ExchangeObserver; neither knows how the status
// is kept or shown (LinkStatus keeps it, StatusFile writes it). Every call
// is cheap and never throws. Main thread only.
#pragma once

#include <string>

#include "InboundQueue.h"

namespace kalvento {

class StatusReport {
 public:
  virtual ~StatusReport() = default;

  // The start-up checks passed; the link waits for files.
  virtual void Idle() = 0;
  // The work pass's scan found `files` waiting in the inbound folder (taken
  // up or not in this pass); the files it takes up are reported by Working.
  virtual void Waiting(WaitingFiles files) = 0;
  // The work pass took up the inbound file `file` (its name as found).
  virtual void Working(const std::string& file) = 0;
  // The link ends: asked to stop, or on a failure already reported.
  virtual void Stopping() = 0;
  // A failure the link showed the operator (its text, line breaks kept).
  virtual void Failed(const std::string& text) = 0;
  // The request `file` was answered with `text`, ".ok" when `ok`.
  virtual void Answered(const std::string& file, const std::string& text, bool ok) = 0;
};

}  // namespace kalvento
