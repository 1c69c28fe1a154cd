/*
 * Reads files and lists folders below a base folder without following a symbolic link in any part
 * under that base. Both readers and the lister reach their target through one walk, which opens
 * the path part by part, each relative to the descriptor of the folder before it. The readers then
 * take size, time and content from that same open descriptor, so these describe one file even when
 * its name is replaced meanwhile. Failures leave as std::system_error carrying the errno value and
 * the path.
 */
#include "NoFollowFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

#include "UniqueFd.h"

namespace kalvento {
namespace {

[[noreturn]] void Fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), path);
}

// Empty parts and "." vanish, so "/a//./b/" gives "a" and "b", and a leading slash still means
// below base. ".." is kept for OpenBelow to refuse.
std::vector<std::string> Parts(const std::string& relative) {
  std::vector<std::string> parts;
  std::istringstream in(relative);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

// The descriptor of base/relative, every part below base opened without
// following links; `flags` for the last part.
UniqueFd OpenBelow(const std::string& base, const std::string& relative, int flags) {
  const std::string path = base + "/" + relative;
  // Base itself is opened without O_NOFOLLOW, so it may be a link; the ban starts with the first
  // part below it.
  UniqueFd folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) Fail(errno, base);
  const std::vector<std::string> parts = Parts(relative);
  // An empty path means base itself, and `flags` goes unused: ListBelow then lists base, while
  // OpenRegular rejects it as no regular file.
  if (parts.empty()) return folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") Fail(EINVAL, path);
    const bool last = i + 1 == parts.size();
    const int partFlags = last ? flags : O_RDONLY | O_DIRECTORY;
    UniqueFd next(::openat(folder.Get(), parts[i].c_str(), partFlags | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) Fail(errno, path);
    folder = std::move(next);
  }
  return folder;
}

// A regular file below base, opened for reading; its status in `info`.
UniqueFd OpenRegular(const std::string& base, const std::string& relative, struct stat& info) {
  const std::string path = base + "/" + relative;
  // O_NONBLOCK: a FIFO planted under the name must not hold the open.
  UniqueFd file = OpenBelow(base, relative, O_RDONLY | O_NONBLOCK);
  if (::fstat(file.Get(), &info) != 0) Fail(errno, path);
  if (!S_ISREG(info.st_mode)) Fail(EINVAL, path + " (not a regular file)");
  return file;
}

// Loops because pread may return fewer bytes than asked; the result is shorter than `count` only
// when the file ends early.
std::string ReadAt(int fd, std::uint64_t from, std::uint64_t count, const std::string& path) {
  std::string text(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, text.data() + got, count - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno, path);
    if (n == 0) break;  // the file shrank meanwhile (a log rotated)
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace

FileText ReadTailBelow(const std::string& base, const std::string& relative, std::uint64_t limit) {
  struct stat info {};
  const UniqueFd file = OpenRegular(base, relative, info);
  FileText result;
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.modified = info.st_mtime;
  // With size 1000 and limit 300, reading starts at 700; a file of 300 bytes or less is read from
  // 0.
  const std::uint64_t from = result.size > limit ? result.size - limit : 0;
  result.text = ReadAt(file.Get(), from, result.size - from, base + "/" + relative);
  if (from > 0) {
    result.cut = true;
    // Begin with a whole line when one begins in the part kept.
    if (const std::size_t newline = result.text.find('\n'); newline != std::string::npos) {
      result.text.erase(0, newline + 1);
    }
  }
  return result;
}

FileText ReadWholeBelow(const std::string& base, const std::string& relative, std::uint64_t limit) {
  struct stat info {};
  const UniqueFd file = OpenRegular(base, relative, info);
  // Too large a file is refused, not cut; a size equal to the limit still passes.
  if (static_cast<std::uint64_t>(info.st_size) > limit) Fail(EFBIG, base + "/" + relative);
  FileText result;
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.modified = info.st_mtime;
  result.text = ReadAt(file.Get(), 0, result.size, base + "/" + relative);
  return result;
}

std::vector<ListedEntry> ListBelow(const std::string& base, const std::string& relative, std::size_t limit,
                                   std::size_t& more) {
  UniqueFd folder = OpenBelow(base, relative, O_RDONLY | O_DIRECTORY);
  DIR* const listing = ::fdopendir(folder.Get());
  if (listing == nullptr) Fail(errno, base + "/" + relative);
  folder.Release();  // the listing owns it now
  std::vector<ListedEntry> entries;
  more = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Entries past the limit are only counted: five entries with limit 2 give two listed and
    // `more` 3. The folder's own order decides which are kept, since sorting comes later.
    if (entries.size() >= limit) {
      ++more;
      continue;
    }
    ListedEntry listed;
    listed.name = name;
    struct stat info {};
    // A link is described itself, not its target. An entry that vanished since readdir stays
    // listed by name, its other fields left at their defaults.
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      listed.type = S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : '?';
      listed.size = static_cast<std::uint64_t>(info.st_size);
      listed.modified = info.st_mtime;
    }
    entries.push_back(listed);
  }
  ::closedir(listing);
  std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace kalvento
