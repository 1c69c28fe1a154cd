// A throw-away installation: a root folder and machine settings naming it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "MachineSettings.h"

namespace kalvento::testing {

// The settings file lies beside the installation root, not inside it. Copying is disabled because
// the destructor deletes the folder, and a copy would delete it twice.
class TempInstall {
 public:
  TempInstall() {
    // The string must be writable, since mkdtemp puts the final name in place of the X characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-settings-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    conf_ = (root_ / "kalvento.conf").string();
    SetMachine("[Kalvento]\nLocal_Install_Dir=" + Root() + "\n");
  }
  ~TempInstall() {
    // With an error_code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  // The installation root (Local_Install_Dir).
  std::string Root() const { return (root_ / "inst").string(); }
  std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

  void SetMachine(const std::string& text) const { std::ofstream(conf_, std::ios::trunc) << text; }
  MachineSettings Machine() const { return MachineSettings(conf_); }

  static void WriteFile(const std::string& path, const std::string& text) {
    // An ofstream does not create folders, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path root_;
  std::string conf_;
};

}  // namespace kalvento::testing
