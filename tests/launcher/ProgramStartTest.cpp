/*
 * Checks the two steps behind a launcher button: finding the program file for a configured name,
 * and starting it detached in the Run folder. Small shell programs in a temporary installation
 * stand in for the real ones and report through marker files what they were given.
 */
#include "ProgramStart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "LauncherInstall.h"

namespace kalvento {
namespace {

using testing::LauncherInstall;

// A name ending in .exe, in any letter case, falls back to the name without it.
TEST(ProgramStart, FindsTheConfiguredFileOrTheLinuxNameOfAWindowsOne) {
  LauncherInstall install;
  const std::string run = install.RunDir();
  install.AddProgram("Brovinta");
  install.AddProgram("Stari.exe");
  install.AddProgram("Stari");
  const struct {
    const char* configured;
    const char* found;  // nullptr: not found
  } cases[] =
      {
          {"Brovinta", "Brovinta"},      {"Brovinta.exe", "Brovinta"},
          {"Brovinta.EXE", "Brovinta"},  // Windows names know no letter case
          {"Stari.exe", "Stari.exe"},    // the file as named wins when it is there
          {"Tesorina.exe", nullptr},     {"Tesorina", nullptr},
          {"Brovinta.exe.bak", nullptr}, {"Brovintaexe", nullptr},
      };
  for (const auto& c : cases) {
    const auto found = FindProgram(run + "/" + c.configured);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.configured << " -> " << found.value_or("");
    } else {
      // Brovinta.exe is not there, so Brovinta is found; Stari.exe exists beside Stari and is
      // taken as it stands.
      EXPECT_EQ(found.value_or("(none)"), run + "/" + c.found) << c.configured;
    }
  }
}

TEST(ProgramStart, StartsTheProgramInTheRunFolderWithoutParametersAndWithoutWaiting) {
  LauncherInstall install;
  // The program waits for the test's word before it ends: had the start
  // waited for it, it would have ended on its own after ten seconds.
  const std::string release = install.Path("release");
  const std::string finished = install.Path("finished");
  install.AddProgram("Brovinta", "i=0\nwhile [ ! -e '" + release +
                                     "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                                     "touch '" +
                                     finished + "'\n");
  const auto pid = StartProgram(install.RunDir() + "/Brovinta", install.RunDir());
  ASSERT_TRUE(pid.has_value());
  EXPECT_GT(*pid, 0);
  // The release file is not written yet, so a finished program here would mean that StartProgram()
  // had waited.
  EXPECT_FALSE(std::filesystem::exists(finished));
  ASSERT_TRUE(LauncherInstall::WaitForFile(install.Marker("Brovinta")));
  // The marker holds the argument count and the working folder: no arguments, and Run.
  EXPECT_EQ(LauncherInstall::ReadFile(install.Marker("Brovinta")), "0 " + install.RunDir() + "\n");
  LauncherInstall::WriteFile(release, "");
  EXPECT_TRUE(LauncherInstall::WaitForFile(finished));
}

TEST(ProgramStart, OnlyExecutableFilesStart) {
  LauncherInstall install;
  const std::string run = install.RunDir();
  LauncherInstall::WriteFile(run + "/Uputstvo.txt", "tekst\n");
  std::filesystem::create_directories(run + "/Folder");
  // A file without execute permission, a folder and a missing name must all yield no process id.
  for (const std::string name : {"Uputstvo.txt", "Folder", "Nema"}) {
    EXPECT_FALSE(StartProgram(run + "/" + name, run).has_value()) << name;
  }
}

}  // namespace
}  // namespace kalvento
