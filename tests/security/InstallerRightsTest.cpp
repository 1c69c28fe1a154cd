// The installer runs as root over a tree whose working folders the shop's
// group may change at will: a member of the group who swaps files and
// folders for links while it runs must not get it to change anything
// outside the tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "GroupMembers.h"
#include "InstallerRig.h"
#include "TreeRights.h"

namespace kalvento::security_test {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

class InstallerRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      accounts_.emplace();
    } catch (const AccountsError& error) {
      GTEST_FAIL() << error.what();
    }
    // What the member must never reach: root's own files beside the tree.
    fs::create_directories(folder_ / "outside/dir");
    Write(folder_ / "outside/secret", "root only\n", 0600);
    Write(folder_ / "outside/shell", "#!/bin/sh\n", 0755);
    Write(folder_ / "outside/dir/inner", "root only\n", 0600);
    ::chmod((folder_ / "outside/dir").c_str(), 0700);
    fs::create_directories(folder_ / "outside/planted");
    for (const char* name : kVictims) before_.push_back(Fingerprint(folder_ / name));
  }

  // Files and folders in the group's folder `exch` that the swap loops
  // exchange with links to root's files: a file of the member's with the
  // set-user-id bit (whose mode a rights pass by path would give the shell)
  // and a folder of the member's (whose walk by path would go on in root's
  // folder).
  void PlantSwaps(const std::string& exch) {
    const std::string outside = folder_ / "outside";
    ASSERT_EQ(GroupMembers::RunAs(accounts_->Member(),
                                  [&] {
                                    std::ofstream(exch + "/x") << "member\n";
                                    if (::chmod((exch + "/x").c_str(), 04775) != 0) return 1;
                                    if (::symlink((outside + "/shell").c_str(), (exch + "/y").c_str()) != 0) return 2;
                                    if (::mkdir((exch + "/d").c_str(), 0770) != 0) return 3;
                                    std::ofstream(exch + "/d/inner") << "member\n";
                                    if (::symlink((outside + "/dir").c_str(), (exch + "/e").c_str()) != 0) return 4;
                                    if (::symlink((outside + "/secret").c_str(), (exch + "/s").c_str()) != 0) return 5;
                                    return 0;
                                  }),
              0);
  }

  void ExpectOutsideUntouched() {
    for (std::size_t i = 0; i < std::size(kVictims); ++i) {
      EXPECT_EQ(Fingerprint(folder_ / kVictims[i]), before_[i]) << kVictims[i];
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "outside/planted")) << "the installer made folders through a planted link";
  }

  static constexpr const char* kVictims[] = {"outside/secret", "outside/shell", "outside/dir", "outside/dir/inner",
                                             "outside/planted"};
  OpenFolder folder_;
  std::optional<GroupMembers> accounts_;
  std::vector<std::string> before_;
};

TEST_F(InstallerRightsTest, TheRightsPassChangesNothingThroughFilesAndFoldersSwappedForLinks) {
  const std::string tree = folder_ / "tree";
  const std::string exch = tree + "/Exch";
  fs::create_directories(exch);
  ::chown(exch.c_str(), 0, accounts_->Group());
  ::chmod(exch.c_str(), 02770);
  PlantSwaps(exch);
  {
    const SwapLoop files(accounts_->Member(), exch + "/x", exch + "/y");
    const SwapLoop folders(accounts_->Member(), exch + "/d", exch + "/e");
    for (int run = 0; run < 300; ++run) ApplyTreeRights(tree, accounts_->Group());
  }
  ExpectOutsideUntouched();
  // The member's own entries got the group's rights as ever.
  struct stat info {};
  ASSERT_EQ(::lstat((exch + "/d").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, accounts_->Group());
}

// The package's post-install step as dpkg runs it for a folder (DPKG_ROOT):
// it runs the installer from that folder's Run, as root.
installer_test::InstallerResult RunPostinst(const std::string& dpkgRoot, const std::string& group,
                                            const std::string& outputPath) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DPKG_ROOT", dpkgRoot.c_str(), 1);
    ::setenv("KALVENTO_GROUP", group.c_str(), 1);
    ::setenv("KALVENTO_LOCK_DIR", (dpkgRoot + "/locks").c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SUDO_USER"}) ::unsetenv(name);
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::execl("/bin/sh", "sh", KALVENTO_POSTINST, "configure", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  installer_test::InstallerResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = installer_test::ReadFile(outputPath);
  return result;
}

TEST_F(InstallerRightsTest, TheInstallerMakesNoFolderThroughALinkAndChangesNothingOutsideWhileLinksAreSwapped) {
  // Postavljac run by the technician, and by the package's post-install
  // step on every install and upgrade.
  const std::string dpkgRoot = folder_ / "dpkg";
  std::optional<installer_test::InstallerRig> machine;
  installer_test::RunOptions options;
  options.environment["KALVENTO_GROUP"] = accounts_->GroupName();
  const struct {
    const char* what;
    std::string root;
    int succeeded;  // the exit status of a run with warnings
    std::function<installer_test::InstallerResult()> run;
  } kInstallers[] = {
      {"Postavljac --yes", folder_ / "kalvento", 2,
       [&] {
         return machine->Run({"--yes", "--kind", "desktop"}, options);
       }},
      {"the package's post-install step", dpkgRoot + "/opt/kalvento", 0,
       [&] { return RunPostinst(dpkgRoot, accounts_->GroupName(), folder_ / "postinst.out"); }},
  };
  for (const auto& installer : kInstallers) {
    SCOPED_TRACE(installer.what);
    const std::string& root = installer.root;
    installer_test::LayOutPackageFiles(root, {{"Postavljac", installer_test::InstallerRig::BuiltProgram()}});
    machine.emplace(root, folder_ / "etc/kalvento.conf");
    const auto first = installer.run();
    ASSERT_NE(first.status, 1) << first.output;

    // The member puts a link where the installer makes the exchange folders.
    const std::string exch = root + "/Exch";
    ASSERT_EQ(GroupMembers::RunAs(accounts_->Member(),
                                  [&] {
                                    std::error_code error;
                                    fs::rename(exch + "/Lnk", exch + "/Lnk.old", error);
                                    if (error) return 1;
                                    return ::symlink((folder_ / "outside/planted").c_str(), (exch + "/Lnk").c_str());
                                  }),
              0);
    PlantSwaps(exch);
    {
      const SwapLoop files(accounts_->Member(), exch + "/x", exch + "/y");
      const SwapLoop folders(accounts_->Member(), exch + "/d", exch + "/e");
      for (int run = 0; run < 3; ++run) {
        const auto again = installer.run();
        EXPECT_EQ(again.status, installer.succeeded) << again.output;
        EXPECT_NE(again.output.find("GRESKA 4: "), std::string::npos) << again.output;
      }
    }
    ExpectOutsideUntouched();
  }
}

}  // namespace
}  // namespace kalvento::security_test
