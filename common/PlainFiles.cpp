#include "PlainFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kalvento {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "simbolicka veza";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "poseban fajl";
}

}  // namespace

std::optional<std::string> ReadPlainFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

AppendTarget OpenPlainFileForAppend(const std::string& path, mode_t mode) {
  AppendTarget target;
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A new file gets `mode` whatever the umask of whoever made it first: the
  // other programs of the group append to it too.
  const auto created = [&](UniqueFd fd) {
    if (fd.Valid()) {
      ::fchmod(fd.Get(), mode);
      // Appends must block like any file's; the flag was only for the open.
      ::fcntl(fd.Get(), F_SETFL, O_WRONLY | O_APPEND);
    }
    return fd;
  };
  // Two tries: a name changed while it was looked at gets one more look.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd(::open(path.c_str(), kFlags));
    if (fd.Valid()) {
      struct stat info {};
      if (::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd.Get(), F_SETFL, O_WRONLY | O_APPEND);
        target.fd = std::move(fd);
        return target;
      }
    } else if (errno == ENOENT) {
      target.fd = created(UniqueFd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, mode)));
      if (target.fd.Valid() || errno != EEXIST) return target;
      continue;
    } else if (errno != ELOOP && errno != ENXIO) {
      return target;  // a file this process may not write, a missing folder
    }
    // A link (ELOOP), a FIFO (ENXIO without a reader), a socket: not a file
    // this program may write through.
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0 || S_ISDIR(found.st_mode) || S_ISREG(found.st_mode)) continue;
    if (::unlink(path.c_str()) != 0) return target;
    target.fd = created(UniqueFd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, mode)));
    if (target.fd.Valid()) {
      target.replaced = KindOf(found.st_mode);
      return target;
    }
  }
  return target;
}

}  // namespace kalvento
