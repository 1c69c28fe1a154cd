// StatusFile: publishes the link's status as LINK_status.json in the logs
// folder, written whole through a ReplacingFile (a reader sees the old
// status or the new one, never half of one).
//
// A status that cannot be written is said once in the link log ("Status
// linka se ne moze upisati: " + the reason); the link goes on, and the
// next failure after a success is said again. Never throws. Main thread
// only; borrows the log, which must outlive it.
#pragma once

#include <functional>
#include <string>

#include "LinkStatus.h"
#include "P00_log.h"

namespace kalvento {

class StatusFile final : public StatusPublisher {
 public:
  static constexpr const char* kFileName = "LINK_status.json";

  // Gives the logs folder (asked afresh at every publication).
  using FolderSource = std::function<std::string()>;

  StatusFile(FolderSource logsFolder, const Log& linkLog);

  void Publish(const StatusSnapshot& status) override;

  // The status file in `logsFolder`.
  static std::string PathIn(const std::string& logsFolder) { return logsFolder + "/" + kFileName; }

 private:
  const FolderSource logsFolder_;
  const Log* const linkLog_;
  bool failing_ = false;
};

}  // namespace kalvento
