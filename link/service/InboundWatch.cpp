#include "InboundWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "InboundFiles.h"

namespace kalvento {
namespace {

constexpr std::uint32_t kArrivals = IN_CLOSE_WRITE | IN_MOVED_TO;
// Renames out are watched only to recognise the pass's own put-backs.
constexpr std::uint32_t kWatched = kArrivals | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kWatchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// A put-back whose arrival never came (moved out of the folder) is forgotten
// beyond this many.
constexpr std::size_t kMaxUnpairedClaims = 64;

bool Hidden(const char* name) { return name[0] == '.' || name[0] == '\0'; }

}  // namespace

InboundWatch::InboundWatch() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!inotify_.Valid()) return;  // no inotify: the poll alone does the work
  notifier_ = std::make_unique<QSocketNotifier>(inotify_.Get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &InboundWatch::ReadEvents);
}

InboundWatch::~InboundWatch() {
  notifier_.reset();
  Drop();
}

void InboundWatch::Drop() {
  if (watch_ >= 0 && inotify_.Valid()) ::inotify_rm_watch(inotify_.Get(), watch_);
  watch_ = -1;
  claimsLeaving_.clear();
}

bool InboundWatch::Follow(const std::string& folder) {
  if (!inotify_.Valid()) return false;
  struct stat now {};
  const bool exists = ::stat(folder.c_str(), &now) == 0;
  if (watch_ >= 0 && exists && folder == folder_ && static_cast<std::uint64_t>(now.st_dev) == device_ &&
      static_cast<std::uint64_t>(now.st_ino) == inode_) {
    return true;
  }
  Drop();
  if (!exists) return false;
  folder_ = folder;
  watch_ = ::inotify_add_watch(inotify_.Get(), folder.c_str(), kWatched);
  if (watch_ < 0) return false;
  // The folder as it was when the watch was placed (a rename between the
  // stat and the watch is seen by the next Follow's stat).
  device_ = static_cast<std::uint64_t>(now.st_dev);
  inode_ = static_cast<std::uint64_t>(now.st_ino);
  return true;
}

void InboundWatch::ReadEvents() {
  bool arrived = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(inotify_.Get(), buffer, sizeof buffer);
    if (length <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        arrived = true;
        continue;
      }
      // Events of a watch given up earlier may still be queued.
      if (event->wd != watch_) continue;
      if ((event->mask & kWatchGone) != 0) {
        // Removed, renamed or replaced: the owner's poll places it again.
        if ((event->mask & IN_IGNORED) == 0) ::inotify_rm_watch(inotify_.Get(), watch_);
        watch_ = -1;
        claimsLeaving_.clear();
        continue;
      }
      const char* name = event->len > 0 ? event->name : "";
      if ((event->mask & IN_MOVED_FROM) != 0) {
        const std::string request = RequestOfClaim(name);
        if (!request.empty()) {
          if (claimsLeaving_.size() >= kMaxUnpairedClaims) claimsLeaving_.erase(claimsLeaving_.begin());
          claimsLeaving_[event->cookie] = request;
        }
        continue;
      }
      if (Hidden(name)) continue;
      if ((event->mask & IN_MOVED_TO) != 0) {
        const auto leaving = claimsLeaving_.find(event->cookie);
        if (leaving != claimsLeaving_.end()) {
          const bool putBack = leaving->second == name;
          claimsLeaving_.erase(leaving);
          if (putBack) continue;
        }
      }
      arrived = true;
      emit FileArrived(name);
    }
  }
  if (arrived) emit Arrived();
}

}  // namespace kalvento
