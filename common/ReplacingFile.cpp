#include "ReplacingFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "UniqueFd.h"

namespace kalvento {
namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path);
}

// "/a/b.csv" gives "/a/.b.csv.tmp", and a bare "b.csv" gives ".b.csv.tmp". Staying in the target's
// folder keeps the rename within one directory.
std::string TemporaryBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".tmp";
}

}  // namespace

// temporary_ is computed from target_, not from the moved-from parameter, so target_ must stay
// declared first.
ReplacingFile::ReplacingFile(std::string target, unsigned mode)
    : target_(std::move(target)), temporary_(TemporaryBeside(target_)) {
  if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) Fail(errno, "cannot remove", temporary_);
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) Fail(errno, "cannot create", temporary_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacingFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    // Nothing was written when a signal interrupts the call, so the same bytes are offered again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail(written < 0 ? errno : EIO, "cannot write", temporary_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ReplacingFile::Commit() {
  if (::fsync(fd_) != 0) Fail(errno, "cannot sync", temporary_);
  CommitUnsynced();
}

void ReplacingFile::CommitUnsynced() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno, "cannot close", temporary_);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno, "cannot rename to", target_);
  committed_ = true;
}

void ReplaceFileContents(const std::string& target, std::string_view bytes) {
  ReplacingFile file(target);
  file.Write(bytes);
  file.Commit();
}

void CopyIntoReplacingFile(const std::string& source, const std::string& target, unsigned mode) {
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!in.Valid() || ::fstat(in.Get(), &info) != 0) Fail(errno, "cannot open", source);
  if (!S_ISREG(info.st_mode)) Fail(EINVAL, "not a plain file:", source);
  ReplacingFile copy(target, mode);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno, "cannot read", source);
    if (got == 0) break;
    copy.Write(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  copy.Commit();
}

void ReplaceSharedFile(const std::string& target, std::string_view bytes, unsigned mode) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) Fail(errno, "cannot create", temporary);
  struct Cleanup {
    int fd;
    const std::string& path;
    bool renamed = false;
    ~Cleanup() {
      if (fd >= 0) ::close(fd);
      if (!renamed) ::unlink(path.c_str());
    }
  } cleanup{fd, temporary};

  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The group first: giving it may clear the set-id bits, never wanted here.
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Not a member of that group: the folder's group stays.
    }
    // Never less than the writer's own read and write: it reads the file again.
    if (::fchmod(fd, (old.st_mode & 0770) | 0600) != 0) Fail(errno, "cannot set the mode of", temporary);
  } else {
    // Whatever the umask of whoever writes first: the group shares the file.
    if (::fchmod(fd, static_cast<mode_t>(mode) & 0770) != 0) Fail(errno, "cannot set the mode of", temporary);
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail(written < 0 ? errno : EIO, "cannot write", temporary);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) Fail(errno, "cannot sync", temporary);
  cleanup.fd = -1;
  if (::close(fd) != 0) Fail(errno, "cannot close", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) Fail(errno, "cannot rename to", target);
  cleanup.renamed = true;
}

}  // namespace kalvento
