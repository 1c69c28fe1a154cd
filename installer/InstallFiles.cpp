/*
 * Puts files in place by filling a hidden sibling and renaming it over the target.
 * WriteFileAtomically and CopyFileAtomically both construct a TemporaryFile, call Write and end
 * with Finish; a throw before the rename leaves the old target as it was, and the destructor
 * removes the sibling. MakeFoldersBelow walks down by descriptors instead of paths. Failed system
 * calls get their text from errno, so SystemFailure has to run before anything else changes it.
 */
#include "InstallFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "UniqueFd.h"

namespace kalvento {
namespace {

struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const std::filesystem::path path(target);
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    // The sibling shares the target's folder because rename cannot cross file systems. For
    // /etc/kalvento/kalvento.conf the pattern is /etc/kalvento/.kalvento.conf.XXXXXX; mkstemp
    // fills in the X's in place, so name_ is taken afterwards.
    std::string pattern = (path.parent_path() / hidden).string();
    fd_ = ::mkstemp(pattern.data());  // mode 0600: nobody else reads it half-written
    if (fd_ < 0) throw InstallFileError(SystemFailure(target));
    name_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the loop goes on where it stopped; size 0 writes
    // nothing and leaves an empty file.
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw InstallFileError(SystemFailure(name_));
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  // Mode and group first, so the file never stands under its name with
  // looser rights than it should have.
  void Finish(const std::string& target, mode_t mode, std::optional<gid_t> group, std::optional<uid_t> owner = {}) {
    // An id of -1 tells fchown to leave that one alone. It comes before fchmod because a change of
    // owner can clear set-id bits, and until then mode 0600 gives the new group nothing.
    if ((group || owner) &&
        ::fchown(fd_, owner.value_or(static_cast<uid_t>(-1)), group.value_or(static_cast<gid_t>(-1))) != 0) {
      throw InstallFileError(SystemFailure(target));
    }
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) throw InstallFileError(SystemFailure(target));
    if (::close(fd_) != 0) {
      // Linux releases the descriptor even when close reports an error; closing it again in the
      // destructor could hit a number already reused.
      fd_ = -1;
      throw InstallFileError(SystemFailure(target));
    }
    fd_ = -1;
    if (::rename(name_.c_str(), target.c_str()) != 0) throw InstallFileError(SystemFailure(target));
    // From here the destructor has nothing to unlink; a throw before this point leaves name_ set.
    name_.clear();
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(std::filesystem::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace

std::string SystemFailure(const std::string& path) { return path + ": " + std::strerror(errno); }

void WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode, std::optional<gid_t> group,
                         std::optional<uid_t> owner) {
  TemporaryFile file(path);
  file.Write(content.data(), content.size());
  file.Finish(path, mode, group, owner);
}

void CopyFileAtomically(const std::string& source, const std::string& target, mode_t mode) {
  const OpenFile in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) throw InstallFileError(SystemFailure(source));
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) throw InstallFileError(SystemFailure(source));
  if (!S_ISREG(info.st_mode)) throw InstallFileError(source + ": not a regular file");
  TemporaryFile file(target);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InstallFileError(SystemFailure(source));
    if (got == 0) break;
    file.Write(buffer.data(), static_cast<std::size_t>(got));
  }
  file.Finish(target, mode, std::nullopt);
}

void MakeFoldersBelow(const std::string& root, const std::string& relative, mode_t mode) {
  UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) throw InstallFileError(SystemFailure(root));
  std::string shown = root;
  for (const auto& part : std::filesystem::path(relative)) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "/") continue;
    shown += "/" + name;
    // O_NOFOLLOW stops symbolic links but not "..", which would climb out of root. Folders made
    // for earlier parts stay.
    if (name == "..") throw InstallFileError(shown + ": \"..\" nije dozvoljeno");
    if (::mkdirat(folder.Get(), name.c_str(), mode) != 0 && errno != EEXIST)
      throw InstallFileError(SystemFailure(shown));
    // EEXIST above also covers a plain file or a link of that name; this open refuses both. The
    // result is the base for the next part.
    UniqueFd next(::openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) throw InstallFileError(SystemFailure(shown));
    folder = std::move(next);
  }
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit on text, not on in, so it comes back as an empty string rather
  // than nullopt.
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::optional<gid_t> GroupId(const std::string& name) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return found->gr_gid;
}

}  // namespace kalvento
