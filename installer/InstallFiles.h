// InstallFiles: file operations of the installer that never leave half a file.
//
// Every file is written under a hidden temporary name in its own folder,
// flushed to disk, given its mode (and group) and only then renamed into
// place: a reader, or a power cut, sees the old file or the whole new one.
// Failures throw InstallFileError with the system's reason and the path.
// Safe to use from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace kalvento {

class InstallFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `content` as `path` with `mode` (and group `group`, owner `owner`
// when given: both given to the new file before it carries the name).
void WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         std::optional<gid_t> group = std::nullopt, std::optional<uid_t> owner = std::nullopt);

// Copies `source` to `target` (replacing it), with `mode`.
void CopyFileAtomically(const std::string& source, const std::string& target, mode_t mode);

// Makes the folders of `relative` ("Exch/Lnk/To_FP") below the existing
// folder `root`, one at a time through descriptors: a folder on the way
// that a member of the shop's group replaced by a symbolic link is never
// followed (the installer runs as root and must make nothing outside the
// tree). New folders get `mode` (less the umask). Throws InstallFileError.
void MakeFoldersBelow(const std::string& root, const std::string& relative, mode_t mode = 0770);

// The whole file; nullopt when it cannot be read (also when it is missing).
std::optional<std::string> ReadWholeFile(const std::string& path);

// "path: reason" for the current errno.
std::string SystemFailure(const std::string& path);

// The group id of `name`; nullopt when the group does not exist.
std::optional<gid_t> GroupId(const std::string& name);

}  // namespace kalvento
