// NamedMutex: a machine-wide named lock that the family's programs can see.
//
// It stands where the Windows programs create named mutexes ("BrovintaStarted",
// "YellowMsg", "FP550Fiskalizovan", ...): an exclusive flock() on the file
// <lock dir>/<name>.lock. The kernel drops the lock when its holder dies, so
// "exists" always means a live holder.
//
// Lock folder: $KALVENTO_LOCK_DIR when set, else /run/lock/kalvento when it can
// be used, else a folder of the user's own under /tmp.
//
// Ownership follows the object: the lock is held from a successful
// construction until Release() or destruction. Each object has its own open
// file, so a second NamedMutex of the same name in the same process does not
// get ownership either. Objects are movable, not copyable; not thread-safe.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvento {

// The lock the running link service holds for its whole life: a second start
// of the link ends at it, the menu refuses to work without it, the installer
// will not replace databases under it.
inline constexpr const char* kLinkStartedMutexName = "BrovintaStarted";

// The lock folder or file could not be made or opened.
class NamedMutexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NamedMutex {
 public:
  // Creates the lock file when missing (mode 0660 and the lock folder's
  // group, whatever the umask) and tries to take the lock; an existing file
  // this user may only read is locked through a read-only descriptor. A
  // link or anything but a plain file under the lock's name is refused. Owned()
  // tells whether it did; another holder is not an error. Throws
  // NamedMutexError when the name is not a plain name (letters, digits, "_",
  // "-", ".") or the lock file cannot be opened.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  const std::string& Name() const { return name_; }
  bool Owned() const { return owned_; }
  // Gives the lock up and closes the file; harmless when not owned.
  void Release();

  // True while some open lock of that name is held (by another process, or by
  // another NamedMutex object). Never throws: an unusable lock folder reads as
  // "not held".
  static bool Exists(const std::string& name);

  // The folder of the lock files, created when missing (see above).
  static std::string LockDir();

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace kalvento
