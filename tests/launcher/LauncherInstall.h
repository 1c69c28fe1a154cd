// A throw-away installation for the launcher: the machine settings, its own
// lock folder, and small shell programs in the Run folder that leave a marker
// file when they run.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TempInstall.h"

namespace kalvento::testing {

class LauncherInstall : public TempInstall {
 public:
  LauncherInstall() {
    std::filesystem::create_directories(LockDir());
    ::setenv("KALVENTO_LOCK_DIR", LockDir().c_str(), 1);
  }
  ~LauncherInstall() { ::unsetenv("KALVENTO_LOCK_DIR"); }

  std::string LockDir() const { return Path("locks"); }
  std::string RunDir() const { return Path("Run"); }
  std::string IniPath() const { return Path("Appl/STARTER.INI"); }

  // Run/<name>: a shell program that writes "<argument count> <working folder>"
  // into the marker file Path(<name>.ran), then runs `more` (shell text).
  std::string AddProgram(const std::string& name, const std::string& more = {}) const {
    const std::string path = RunDir() + "/" + name;
    WriteFile(path, "#!/bin/sh\necho \"$# $(pwd)\" > '" + Marker(name) + ".part'\nmv '" + Marker(name) + ".part' '" +
                        Marker(name) + "'\n" + more);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
    return path;
  }
  // The marker file of a program added by AddProgram().
  std::string Marker(const std::string& name) const { return Path(name + ".ran"); }

  // Waits until `path` exists, at most `limit`.
  static bool WaitForFile(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

}  // namespace kalvento::testing
