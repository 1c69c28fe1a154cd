// Log: the append-only text log of the printer layer and the link.
//
// Every Write() adds one line "yyyy-mm-dd hh:nn:ss" + blank + text and closes
// the file again, so the file can be read or copied at any moment and survives
// a crash. Logging never interrupts the caller: any failure loses the line
// silently. Used from one thread at a time.
#pragma once

#include <string>

#include "Clock.h"

namespace kalvento {

class Log {
 public:
  // Read and written by the group (the link, the menu, the operator), no one else.
  static constexpr unsigned kLogFileMode = 0660;

  // `clock` must outlive the Log.
  explicit Log(const Clock& clock = DefaultClock()) : clock_(&clock) {}

  // Full path of the log file; empty switches logging off.
  std::string FileName;

  // Appends one time-stamped line, creating the folder chain and the file when
  // missing (mode kLogFileMode). A link or FIFO under the name is replaced by
  // a new file whose first line says so; a link is never written through. A text with line breaks is written unchanged (only its first line
  // carries the stamp).
  void Write(const std::string& text) const;

 private:
  const Clock* clock_;
};

}  // namespace kalvento
