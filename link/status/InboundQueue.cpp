/*
 * Counts the request files waiting in a folder, by kind and by the age of the oldest. WaitingFiles
 * keeps three indexes in step: times by name, the same times in order, and a tally per kind. Add
 * fills all three and Take undoes that for one name. CountWaiting fills a fresh set from a
 * directory listing, and Queue turns a set into the figures the status publishes.
 */
#include "InboundQueue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "AsciiText.h"

namespace kalvento {
namespace {

constexpr std::array<const char*, 4> kKinds = {"ABC_", "ART-", "TXT_", "CMD_"};

}  // namespace

std::string WaitingKindOf(const std::string& name) {
  if (name.size() < 4) return {};
  const std::string prefix = AsciiUpper(std::string_view(name).substr(0, 4));
  for (const char* kind : kKinds) {
    if (prefix == kind) return prefix;
  }
  return {};
}

void WaitingFiles::Add(const std::string& name, std::int64_t modifiedEpoch) {
  if (name.empty() || name[0] == '.') return;
  const std::string kind = WaitingKindOf(name);
  // A name already counted stops here, before the other two indexes are touched.
  if (kind.empty() || !modified_.emplace(name, modifiedEpoch).second) return;
  times_.insert(modifiedEpoch);
  ++byKind_[kind];
}

bool WaitingFiles::AddFromFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty() || name[0] == '.' || WaitingKindOf(name).empty()) return false;
  struct stat info {};
  if (::lstat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int before = Count();
  Add(name, info.st_mtim.tv_sec);
  return Count() != before;
}

void WaitingFiles::Take(const std::string& name) {
  const auto found = modified_.find(name);
  if (found == modified_.end()) return;
  // Erasing by iterator drops one entry; erasing by value would drop every file modified in that
  // second.
  times_.erase(times_.find(found->second));
  const auto kind = byKind_.find(WaitingKindOf(name));
  // A kind at zero is removed, so this map still equals one built by a fresh scan.
  if (kind != byKind_.end() && --kind->second == 0) byKind_.erase(kind);
  modified_.erase(found);
}

StatusSnapshot::Queue WaitingFiles::Queue(const std::string& folder, std::int64_t nowEpoch) const {
  StatusSnapshot::Queue queue;
  queue.folder = folder;
  queue.waiting = Count();
  queue.byKind = byKind_;
  // A file time ahead of the clock gives age 0, not a negative one.
  if (!times_.empty()) queue.oldestAgeSeconds = std::max<std::int64_t>(0, nowEpoch - *times_.begin());
  return queue;
}

StatusSnapshot::Queue CountWaiting(const std::string& folder, std::int64_t nowEpoch) {
  WaitingFiles waiting;
  DIR* const dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.' || WaitingKindOf(name).empty()) continue;
      // What the folder listing already says needs no look at the file.
      if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
      waiting.AddFromFolder(folder, name);
    }
    ::closedir(dir);
  }
  return waiting.Queue(folder, nowEpoch);
}

}  // namespace kalvento
