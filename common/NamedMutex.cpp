#include "NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace kalvento {
namespace {

constexpr int kOwnAttempts = 3;
constexpr mode_t kLockFileMode = 0660;
constexpr std::chrono::milliseconds kRetryPause{5};

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// A usable folder: it exists (or can be made) and this process may create files in it.
bool PrepareFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

// The fallback under /tmp is private to the user; a folder of that name that
// someone else made (or a link in its place) is not used.
bool PreparePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0022) == 0;
}

std::string LockPath(const std::string& name) { return NamedMutex::LockDir() + "/" + name + ".lock"; }

// Every program of the group, whoever started it first, must be able to
// open the lock file: a new one gets kLockFileMode and the folder's group
// whatever the creator's umask. An existing file this user may not write
// (made by an earlier release under a strict umask) is opened for reading,
// which holds an flock() just as well. Never through a link or a FIFO.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const auto fail = [&](int error) -> int {
    throw NamedMutexError("Ne moze se otvoriti brava " + path + ": " + std::strerror(error));
  };
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kLockFileMode);
  if (fd >= 0) {
    struct stat folder {};
    const std::string dir = path.substr(0, path.rfind('/'));
    if (::stat(dir.c_str(), &folder) == 0 && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
      // Not a member of the folder's group: the file keeps this user's group.
    }
    ::fchmod(fd, kLockFileMode);
    return fd;
  }
  if (errno != EEXIST) return fail(errno);
  fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return fail(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(EINVAL);
  }
  return fd;
}

}  // namespace

std::string NamedMutex::LockDir() {
  if (const char* fromEnvironment = std::getenv("KALVENTO_LOCK_DIR");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    PrepareFolder(fromEnvironment, 0775);
    return fromEnvironment;
  }
  // Shared by every user of the machine, so the family's programs see one
  // another whoever started them.
  static constexpr const char* kShared = "/run/lock/kalvento";
  if (PrepareFolder(kShared, 0775)) return kShared;
  const std::string own = "/tmp/kalvento-" + std::to_string(::getuid());
  PreparePrivateFolder(own);
  return own;
}

NamedMutex::NamedMutex(const std::string& name) : name_(name) {
  if (!IsPlainName(name)) throw NamedMutexError("Neispravno ime brave: \"" + name + "\"");
  const std::string path = LockPath(name);
  fd_ = OpenLockFile(path);
  // Exists() takes the lock for a moment to look; a few short retries keep
  // such a look from passing for a holder.
  for (int attempt = 0; attempt < kOwnAttempts && !owned_; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
    owned_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
}

NamedMutex::~NamedMutex() { Release(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::move(other.name_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

void NamedMutex::Release() {
  if (fd_ < 0) return;
  // Closing the last descriptor of the open file drops the lock; the file
  // itself stays, so no holder can race a deletion.
  ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

bool NamedMutex::Exists(const std::string& name) {
  if (!IsPlainName(name)) return false;
  const int fd = ::open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;  // never created, so never held
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace kalvento
