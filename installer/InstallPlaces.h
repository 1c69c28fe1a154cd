// InstallPlaces: where an installation puts things.
//
// The installation root and everything outside it that the installer writes:
// the machine settings file, the group that owns the tree, the folders of the
// systemd unit, the applications menu, the desktop autostart entries and the
// desktop shortcut. Every place outside the root can be named by an
// environment variable, so that an installation into an image, or a test,
// never touches the machine's own folders:
//
//   KALVENTO_CONF              machine settings file  (/etc/kalvento/kalvento.conf)
//   KALVENTO_GROUP             group owning the tree  (kalvento)
//   KALVENTO_SYSTEMD_DIR       systemd unit folder    (/etc/systemd/system)
//   KALVENTO_APPLICATIONS_DIR  applications menu      (/usr/share/applications)
//   KALVENTO_AUTOSTART_DIR     desktop autostart      (/etc/xdg/autostart)
//   KALVENTO_DESKTOP_DIR       desktop folder for the shortcut (the desktop of
//                              the user who ran the installer through sudo;
//                              none when run by root directly)
//
// A plain value type; FromEnvironment reads the environment and the user
// database once.
#pragma once

#include <string>

namespace kalvento {

inline constexpr char kDefaultInstallRoot[] = "/opt/kalvento";
inline constexpr char kDefaultSystemdUnitDir[] = "/etc/systemd/system";

struct InstallPlaces {
  // Absolute, without a trailing "/" (written as Local_Install_Dir).
  std::string root;
  std::string machineSettings;
  std::string group;
  std::string systemdUnitDir;
  std::string applicationsDir;
  std::string autostartDir;
  // Empty when there is no desktop to put a shortcut on.
  std::string desktopDir;

  // The places for `root` (made absolute and lexically normal; empty means
  // the default root) from the environment variables above.
  static InstallPlaces FromEnvironment(const std::string& root);

  std::string Path(const std::string& relative) const { return root + "/" + relative; }
  // True when the machine settings path is the one every program reads
  // without KALVENTO_CONF.
  bool DefaultMachineSettings() const;
};

// `path` made absolute (against the current folder), lexically normal and
// without a trailing "/" (except for "/" itself).
std::string AbsolutePath(const std::string& path);

// The desktop folder of the user who started the installer through sudo
// (SUDO_USER): XDG_DESKTOP_DIR of that user's user-dirs.dirs, else ~/Desktop;
// empty when there is no such user or folder.
std::string SudoUserDesktopDir();

}  // namespace kalvento
