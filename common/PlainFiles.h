// PlainFiles: reading and appending to files in folders that the shop's
// group shares, without ever following a link.
//
// A member of the group may put a symbolic link (or a FIFO) under any name
// of a group-writable folder. A program of another account that opened such
// a name by path would read or write the file the link points to, with its
// own rights. These functions open only what stands under the name itself
// (O_NOFOLLOW, and O_NONBLOCK so that a FIFO cannot hold the caller up) and
// take only a plain file.
//
//   const auto text = ReadPlainFile(logs + "/LINK_status.json");   // nullopt: none, or not a plain file
//   AppendTarget log = OpenPlainFileForAppend(logs + "/LINK_log.txt", 0660);
//   if (log.fd.Valid()) WriteAll(log.fd.Get(), line);
//
// Safe to use from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "UniqueFd.h"

namespace kalvento {

// The whole of the plain file `path`; nullopt when it is missing, cannot be
// read, or what stands under the name is a link, a folder, a FIFO or a device.
std::optional<std::string> ReadPlainFile(const std::string& path);

struct AppendTarget {
  UniqueFd fd;  // open for appending; not Valid() when nothing could be opened
  // What stood under the name instead of a plain file (a symbolic link, a
  // FIFO, a socket), removed and replaced by a new file; empty when the
  // name held a plain file or nothing. The caller says so once, in the file.
  std::string replaced;
};

// Opens the plain file `path` for appending, creating it with `mode`
// (whatever the umask) when missing. A link or other non-file under the name is
// removed (which never touches what a link points to) and a new file made
// in its place with O_EXCL; a folder under the name is left alone and
// nothing is opened.
AppendTarget OpenPlainFileForAppend(const std::string& path, mode_t mode);

}  // namespace kalvento
