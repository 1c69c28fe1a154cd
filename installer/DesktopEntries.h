// DesktopEntries: the desktop files the installer writes for a till with a
// screen: the launcher's shortcut (desktop and applications menu) and the
// autostart entry that starts the tray link at log-in.
//
// Both start the programs of the installation's Run folder; when the machine
// settings file is not the default one, the command names it through
// KALVENTO_CONF so the programs find the same installation.
#pragma once

#include <string>

#include "InstallPlaces.h"

namespace kalvento {

inline constexpr char kLauncherShortcutName[] = "kalvento-pokretalnik.desktop";
inline constexpr char kTrayAutostartName[] = "kalvento-brovinta.desktop";

std::string LauncherShortcut(const InstallPlaces& places);
std::string TrayAutostartEntry(const InstallPlaces& places);

// One argument of an Exec= line, quoted as desktop entries want it when it
// holds a blank or a reserved character.
std::string QuoteExecArgument(const std::string& argument);

}  // namespace kalvento
