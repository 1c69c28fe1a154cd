#include "TreeRights.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <optional>

#include "InstallFiles.h"
#include "UniqueFd.h"

namespace kalvento {
namespace {

// Deeper than any tree the programs make; a member of the group could build
// one deep enough to use up the descriptors of the walk.
constexpr int kDeepestFolder = 64;

// The names in the open folder `folder` ("." and ".." left out), read
// through a descriptor of its own; nullopt (errno set) when it cannot be read.
std::optional<std::vector<std::string>> NamesIn(int folder) {
  UniqueFd listing(::dup(folder));
  DIR* const dir = listing.Valid() ? ::fdopendir(listing.Get()) : nullptr;
  if (dir == nullptr) return std::nullopt;
  listing.Release();  // the DIR owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Gives the entry `name` of the open folder `parent` its group and mode and,
// for a folder, walks everything below it. Works only on what it opened, by
// descriptor: a member of the group may rename and replace any entry of a
// group-writable folder at any moment, so a path looked at twice could name
// two different files (a folder swapped for a link to /etc between two
// calls). A link, FIFO or socket is never opened nor changed; an entry
// swapped for one between the look and the open is left alone the same way.
void Apply(int parent, const std::string& name, const std::string& shown, gid_t gid, bool writable, int depth,
           std::vector<std::string>& failures) {
  struct stat seen {};
  if (::fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) failures.push_back(SystemFailure(shown));  // gone meanwhile: nothing to give rights to
    return;
  }
  if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) return;
  const int kind = S_ISDIR(seen.st_mode) ? O_DIRECTORY : 0;
  // O_NONBLOCK: a FIFO put under the name after the look must not hold the
  // installer up; it is told apart below.
  UniqueFd entry(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | kind));
  if (!entry.Valid()) {
    // ELOOP, ENOTDIR: replaced by a link or a file since the look.
    if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) failures.push_back(SystemFailure(shown));
    return;
  }
  struct stat info {};
  if (::fstat(entry.Get(), &info) != 0) {
    failures.push_back(SystemFailure(shown));
    return;
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (!folder && !S_ISREG(info.st_mode)) return;
  if (!folder && info.st_nlink > 1) {
    // Another name of the same file may lie outside the tree: what it is
    // cannot be told, so it keeps its rights.
    failures.push_back(shown + ": vise imena istog fajla (tvrda veza), prava nisu menjana");
    return;
  }
  if (info.st_gid != gid && ::fchown(entry.Get(), static_cast<uid_t>(-1), gid) != 0)
    failures.push_back(SystemFailure(shown));
  // A change of group may clear the setgid bit; read the mode afresh.
  if (::fstat(entry.Get(), &info) == 0) {
    const mode_t wanted = TreeMode(info.st_mode & 07777, folder, writable);
    if ((info.st_mode & 07777) != wanted && ::fchmod(entry.Get(), wanted) != 0)
      failures.push_back(SystemFailure(shown));
  }
  if (!folder) return;
  if (depth >= kDeepestFolder) {
    failures.push_back(shown + ": folder je dublje od " + std::to_string(kDeepestFolder) + " nivoa, nije obidjen");
    return;
  }
  const auto names = NamesIn(entry.Get());
  if (!names) {
    failures.push_back(SystemFailure(shown));
    return;
  }
  for (const std::string& childName : *names) {
    Apply(entry.Get(), childName, shown + "/" + childName, gid, writable, depth + 1, failures);
  }
}

}  // namespace

bool ValidGroupName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  const auto lowerOrUnderscore = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
  if (!lowerOrUnderscore(name.front())) return false;
  for (const char c : name) {
    if (!lowerOrUnderscore(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

gid_t EnsureGroup(const std::string& name) {
  // An existing group is taken as it is; the name rules matter only when one has to be made.
  if (const auto gid = GroupId(name)) return *gid;
  if (!ValidGroupName(name))
    throw GroupError("grupa \"" + name + "\" ne postoji i ne moze se napraviti pod tim imenom");
  if (::geteuid() != 0) throw GroupError("grupa " + name + " ne postoji; samo root je moze napraviti");
  // Looks in these folders only, not in PATH.
  const QString groupadd =
      QStandardPaths::findExecutable(QStringLiteral("groupadd"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
  if (groupadd.isEmpty()) throw GroupError("groupadd nije nadjen; grupa " + name + " ne postoji");
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(groupadd, {QStringLiteral("--system"), QString::fromStdString(name)});
  const bool finished = process.waitForFinished(60'000);
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw GroupError("groupadd --system " + name + ": " + process.readAll().trimmed().toStdString());
  }
  // groupadd's exit status does not tell the id, so the group is looked up again.
  if (const auto gid = GroupId(name)) return *gid;
  throw GroupError("grupa " + name + " ne postoji ni posle groupadd");
}

mode_t TreeMode(mode_t current, bool isFolder, bool writable) {
  // The shop's data (sales, settings, requests, logs) is the group's alone:
  // others may not even list it. Run and Other stay readable, so anyone may
  // start a program; only the group reaches what the programs work on.
  mode_t mode = current & ~static_cast<mode_t>(writable ? S_IRWXO : S_IWOTH);
  if (isFolder) {
    mode |= S_IRGRP | S_IXGRP;
    mode = writable ? (mode | S_IWGRP | S_ISGID) : (mode & ~static_cast<mode_t>(S_IWGRP));
  } else {
    mode |= S_IRGRP;
    mode = writable ? (mode | S_IWGRP) : (mode & ~static_cast<mode_t>(S_IWGRP));
  }
  return mode;
}

std::vector<std::string> ApplyTreeRights(const std::string& root, gid_t gid) {
  // The root itself may be a link to the real folder (another disk); its
  // parent is root's, so the name cannot be swapped by the group.
  const UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.Valid()) return {SystemFailure(root)};
  std::vector<std::string> failures;
  struct stat info {};
  if (::fstat(top.Get(), &info) != 0) return {SystemFailure(root)};
  if (info.st_gid != gid && ::fchown(top.Get(), static_cast<uid_t>(-1), gid) != 0)
    failures.push_back(SystemFailure(root));
  if (::fstat(top.Get(), &info) == 0) {
    const mode_t wanted = TreeMode(info.st_mode & 07777, true, false);
    if ((info.st_mode & 07777) != wanted && ::fchmod(top.Get(), wanted) != 0) failures.push_back(SystemFailure(root));
  }
  const auto names = NamesIn(top.Get());
  if (!names) {
    failures.push_back(SystemFailure(root));
    return failures;
  }
  for (const std::string& name : *names) {
    bool writable = false;
    for (const char* folder : kWritableFolders) writable = writable || name == folder;
    Apply(top.Get(), name, root + "/" + name, gid, writable, 1, failures);
  }
  return failures;
}

}  // namespace kalvento
