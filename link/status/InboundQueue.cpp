#include "InboundQueue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "AsciiText.h"

namespace kalvento {
namespace {

constexpr std::array<const char*, 4> kKinds = {"ABC_", "ART-", "TXT_", "CMD_"};

// The kind of `name` in its canonical spelling, or empty.
std::string KindOf(const std::string& name) {
  if (name.size() < 4) return {};
  const std::string prefix = AsciiUpper(std::string_view(name).substr(0, 4));
  for (const char* kind : kKinds) {
    if (prefix == kind) return prefix;
  }
  return {};
}

}  // namespace

StatusSnapshot::Queue CountWaiting(const std::string& folder, std::int64_t nowEpoch) {
  StatusSnapshot::Queue queue;
  queue.folder = folder;
  DIR* const dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) return queue;
  std::int64_t oldest = nowEpoch;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string kind = KindOf(name);
    if (kind.empty()) continue;
    struct stat info {};
    if (::lstat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    ++queue.waiting;
    ++queue.byKind[kind];
    oldest = std::min<std::int64_t>(oldest, info.st_mtim.tv_sec);
  }
  ::closedir(dir);
  if (queue.waiting > 0) queue.oldestAgeSeconds = std::max<std::int64_t>(0, nowEpoch - oldest);
  return queue;
}

}  // namespace kalvento
