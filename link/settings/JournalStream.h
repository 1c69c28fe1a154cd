// JournalStream: whether standard error goes to the systemd journal, and the
// priority prefixes the journal reads there.
//
// systemd connects a service's standard error to the journal and names that
// stream in JOURNAL_STREAM ("device:inode"). A line that begins with "<n>"
// on such a stream is stored at priority n, so `journalctl -p warning` finds
// it; on a terminal or in a file the prefix would only be noise, and
// Prefix() gives nothing there.
//
//   std::cerr << JournalStream::Prefix(JournalStream::kError) << text << '\n';
#pragma once

#include <string>

namespace kalvento {

class JournalStream {
 public:
  // syslog(3)'s numbers, as the journal keeps them.
  static constexpr int kError = 3;
  static constexpr int kWarning = 4;
  static constexpr int kInfo = 6;

  // True when file descriptor 2 is the stream JOURNAL_STREAM names. Looked
  // up once per process.
  static bool StandardErrorIsJournal();
  // "<priority>" when standard error is the journal, else "".
  static std::string Prefix(int priority);
};

}  // namespace kalvento
