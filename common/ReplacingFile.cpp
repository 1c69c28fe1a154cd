#include "ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kalvento {
namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path);
}

std::string TemporaryBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".tmp";
}

}  // namespace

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

}  // namespace kalvento
