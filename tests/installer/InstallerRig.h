// InstallerRig: a throw-away machine for the installer Postavljac.
//
// A temporary folder stands for the machine: the installation root laid out
// the way the package leaves it (programs in Run, the build's clean
// databases, default settings files and Firebird settings in Other) and
// every place outside the root that the installer writes (machine settings,
// systemd unit folder, applications menu, autostart folder, desktop, lock
// folder), named to the installer through its environment variables. Run()
// starts the real Postavljac as a child process and waits for it.
//
//   InstallerRig machine;
//   const auto result = machine.Run({"--yes", "--kind", "desktop"});
//   EXPECT_EQ(result.status, 0) << result.output;
//
// The group given to the tree is an existing group of the machine (never
// one made for the test). Not thread-safe.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseFixture.h"

namespace kalvento::installer_test {

// An existing group other than root's, for the installed tree.
std::string TestGroup();

// Lays out below `root` what the package installs: Run/ with `programs`
// (name → file to copy), Other/DB_Clear, Other/INI_Default, Other/Firebird.
void LayOutPackageFiles(const std::string& root, const std::map<std::string, std::string>& programs = {});

struct InstallerResult {
  int status = -1;  // exit status, or -signal
  std::string output;
  // The last line of the output (the closing text).
  std::string LastLine() const;
};

struct RunOptions {
  // Extra environment (name → value; an empty value unsets it).
  std::map<std::string, std::string> environment;
  // Run as this user and group (dropping root) instead of as the test.
  std::optional<std::pair<uid_t, gid_t>> user;
  // Another copy of the program (one that user can reach); default the built one.
  std::string program;
};

class InstallerRig {
 public:
  // `root`/`conf` empty: a root and machine settings file inside the rig's
  // own folder. A given root is not laid out (the caller does it).
  InstallerRig();
  InstallerRig(std::string root, std::string conf);

  const std::string& Folder() const { return folder_.Path(); }
  const std::string& Root() const { return root_; }
  const std::string& Conf() const { return conf_; }
  std::string Place(const std::string& name) const { return folder_ / name; }
  std::string SystemdDir() const { return Place("systemd"); }
  std::string ApplicationsDir() const { return Place("applications"); }
  std::string AutostartDir() const { return Place("autostart"); }
  std::string DesktopDir() const { return Place("Desktop"); }
  std::string LockDir() const { return Place("locks"); }

  // The built Postavljac; a copy of it in a folder anyone may enter.
  static std::string BuiltProgram();
  std::string ProgramCopyForAnyone() const;

  // Postavljac with `arguments` (--root Root() is added unless given).
  InstallerResult Run(std::vector<std::string> arguments, const RunOptions& options = {}) const;

 private:
  testing::TempFolder folder_;
  std::string root_;
  std::string conf_;
};

// Everything below `folder` (links not followed): path → type, mode, owner,
// group, size, modification time and link target, so that two snapshots are
// equal exactly when nothing was changed.
std::map<std::string, std::string> Snapshot(const std::string& folder);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
mode_t ModeOf(const std::string& path);
gid_t GroupOf(const std::string& path);

}  // namespace kalvento::installer_test
