#include "NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kalvento {
namespace {

constexpr int kOwnAttempts = 3;
constexpr std::chrono::milliseconds kRetryPause{5};

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) {
    throw NamedMutexError("Ne moze se otvoriti brava " + path + ": " + std::strerror(errno));
  }
  fd_ = fd;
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
  const int fd = ::open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never created, so never held
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace kalvento
