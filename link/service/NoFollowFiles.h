// NoFollowFiles: reads files and folder listings below a folder without
// following a symbolic link anywhere below it, with the caller's own rights
// (for the support bundle, which a technician or a script may run as root
// in a folder the shop's group can write into).
//
// `base` itself is opened as given (the installation root that root wrote
// into the machine settings); every part of `relative` is opened with
// O_NOFOLLOW, so a link a member of the shop's group planted there fails
// with ELOOP (or ENOTDIR) instead of reading what it points to. A file must
// be a regular file (a FIFO or a device is refused without being opened for
// reading). Failures are std::system_error naming the path. Thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kalvento {

struct FileText {
  std::string text;
  std::uint64_t size = 0;  // the whole file's
  std::time_t modified = 0;
  bool cut = false;  // only its newest part is in `text`
};

// The last `limit` bytes of the file (from the start of a line where one
// begins within them), or all of it.
FileText ReadTailBelow(const std::string& base, const std::string& relative, std::uint64_t limit);
// The whole file; one longer than `limit` is refused (EFBIG).
FileText ReadWholeBelow(const std::string& base, const std::string& relative, std::uint64_t limit);

struct ListedEntry {
  std::string name;
  char type = '?';  // 'f' file, 'd' folder, 'l' symbolic link (not followed), '?' other
  std::uint64_t size = 0;
  std::time_t modified = 0;
};
// The entries of the folder (without "." and ".."), by name, at most
// `limit` of them; `more` says how many were left out.
std::vector<ListedEntry> ListBelow(const std::string& base, const std::string& relative, std::size_t limit,
                                   std::size_t& more);

}  // namespace kalvento
