/*
 * Works out the places an installation writes to, from the environment and the user database.
 * FromEnvironment() asks AbsolutePath() for the root and the settings path, and takes the other
 * places from their variables or a default. For the desktop the default is what
 * SudoUserDesktopDir() finds in the home folder of the sudo user.
 */
#include "InstallPlaces.h"

#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MachineSettings.h"

namespace kalvento {
namespace {

std::string EnvironmentOr(const char* name, const std::string& fallback) {
  // A variable that is set but empty counts as unset, so the fallback applies.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file ("$HOME/Desk" or an
// absolute path, in double quotes), with $HOME replaced; empty when absent.
std::string DesktopDirFromUserDirs(const std::string& home) {
  std::ifstream in(home + "/.config/user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    // The size test keeps a lone quote from being cut, where size() - 2 would wrap around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With the home /home/u, "$HOME/Desk" becomes /home/u/Desk. A value that is still relative
    // gives an empty result, and the caller falls back to ~/Desktop.
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    return value.starts_with("/") ? value : std::string();
  }
  return {};
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // Purely textual: /opt/x/../kalvento/ becomes /opt/kalvento, and symbolic links are not
  // resolved.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string SudoUserDesktopDir() {
  const char* user = std::getenv("SUDO_USER");
  if (user == nullptr || *user == '\0' || std::string(user) == "root") return {};
  const passwd* entry = ::getpwnam(user);
  if (entry == nullptr || entry->pw_dir == nullptr) return {};
  const std::string home = entry->pw_dir;
  std::string desktop = DesktopDirFromUserDirs(home);
  if (desktop.empty()) desktop = home + "/Desktop";
  std::error_code error;
  // The folder must already exist; otherwise the result is empty and no desktop is assumed.
  return std::filesystem::is_directory(desktop, error) ? desktop : std::string();
}

InstallPlaces InstallPlaces::FromEnvironment(const std::string& root) {
  InstallPlaces places;
  places.root = AbsolutePath(root.empty() ? std::string(kDefaultInstallRoot) : root);
  places.machineSettings = AbsolutePath(MachineSettings::DefaultPath());
  places.group = EnvironmentOr("KALVENTO_GROUP", "kalvento");
  places.systemdUnitDir = EnvironmentOr("KALVENTO_SYSTEMD_DIR", kDefaultSystemdUnitDir);
  places.applicationsDir = EnvironmentOr("KALVENTO_APPLICATIONS_DIR", "/usr/share/applications");
  places.autostartDir = EnvironmentOr("KALVENTO_AUTOSTART_DIR", "/etc/xdg/autostart");
  places.desktopDir = EnvironmentOr("KALVENTO_DESKTOP_DIR", SudoUserDesktopDir());
  return places;
}

bool InstallPlaces::DefaultMachineSettings() const { return machineSettings == "/etc/kalvento/kalvento.conf"; }

}  // namespace kalvento
