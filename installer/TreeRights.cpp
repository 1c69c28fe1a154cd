/*
 * Finds or creates the group that shares an installation, then sets group and mode on its tree.
 * EnsureGroup() yields a gid of the kind ApplyTreeRights() takes. That function treats the root
 * itself, decides for each direct child whether it is writable, and hands it to Apply(), which
 * carries the flag down unchanged. A refused change of group or mode is noted and the walk goes
 * on.
 */
#include "TreeRights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "InstallFiles.h"

namespace kalvento {
namespace {

// Visits `path` and, for a real folder, everything below it.
void Apply(const std::filesystem::path& path, gid_t gid, bool writable, std::vector<std::string>& failures) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    failures.push_back(SystemFailure(path.string()));
    return;
  }
  // Must come before the chmod below, which would follow the link and change its target, possibly
  // outside the tree.
  if (S_ISLNK(info.st_mode)) return;
  const bool folder = S_ISDIR(info.st_mode);
  // An owner of -1 leaves the user as it is; only the group changes.
  if (info.st_gid != gid && ::lchown(path.c_str(), static_cast<uid_t>(-1), gid) != 0) {
    failures.push_back(SystemFailure(path.string()));
  }
  // A change of group may clear the setgid bit; read the mode afresh.
  if (::lstat(path.c_str(), &info) == 0) {
    const mode_t wanted = TreeMode(info.st_mode & 07777, folder, writable);
    if ((info.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0) {
      failures.push_back(SystemFailure(path.string()));
    }
  }
  if (!folder) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    Apply(entry.path(), gid, writable, failures);
  if (error) failures.push_back(path.string() + ": " + error.message());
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

// Worked examples: a writable folder at 0755 becomes 02775, a read-only file at 0666 becomes 0644.
// Owner bits and a file's execute bits are kept, so a program at 0755 stays 0755.
mode_t TreeMode(mode_t current, bool isFolder, bool writable) {
  mode_t mode = current & ~static_cast<mode_t>(S_IWOTH);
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
  std::vector<std::string> failures;
  const std::filesystem::path top(root);
  struct stat info {};
  // The root itself may be a link to the real folder (another disk).
  if (::stat(root.c_str(), &info) != 0) return {SystemFailure(root)};
  if (info.st_gid != gid && ::chown(root.c_str(), static_cast<uid_t>(-1), gid) != 0)
    failures.push_back(SystemFailure(root));
  if (::stat(root.c_str(), &info) == 0) {
    // The root counts as a read-only folder: 0775 becomes 0755, so the group cannot add or rename
    // entries directly in it.
    const mode_t wanted = TreeMode(info.st_mode & 07777, true, false);
    if ((info.st_mode & 07777) != wanted && ::chmod(root.c_str(), wanted) != 0) failures.push_back(SystemFailure(root));
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(top, error)) {
    const std::string name = entry.path().filename().string();
    bool writable = false;
    // Exact match on a direct child's name: everything under Logs is writable, but a Logs folder
    // inside Run is not.
    for (const char* folder : kWritableFolders) writable = writable || name == folder;
    Apply(entry.path(), gid, writable, failures);
  }
  if (error) failures.push_back(root + ": " + error.message());
  return failures;
}

}  // namespace kalvento
