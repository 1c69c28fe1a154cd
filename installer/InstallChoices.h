// InstallChoices: what the technician chose for one installation.
//
// The kind of till decides which steps run: a till with a screen gets the
// launcher's shortcuts and the tray link started at log-in; a till without
// one gets the link as a systemd service and no shortcuts. The kind is
// preselected from what the machine has (PreselectKind) and confirmed in the
// first dialog, or taken as preselected without dialogs.
#pragma once

#include <functional>
#include <string>

namespace kalvento {

enum class InstallKind { None, Desktop, Headless };

struct InstallChoices {
  InstallKind kind = InstallKind::None;
  // The launcher's shortcut on the desktop and in the applications menu.
  bool desktopShortcut = false;
  bool menuShortcut = false;
  // Replace existing databases / settings files by the clean ones.
  bool newDatabases = false;
  bool newSettings = false;
  // "Tip instalacije :" of the advanced options; kept, read by no step.
  bool typeBrovinta = true;
  bool typeTesorina = false;
  bool typeSkladorix = false;
};

// Reads an environment variable; empty when unset.
using EnvironmentReader = std::function<std::string(const std::string&)>;
EnvironmentReader ProcessEnvironment();

// True when the machine starts a graphical log-in (a display manager is set
// up for systemd or in /etc/X11/default-display-manager).
bool MachineHasDisplayManager();

// The kind of till this machine looks like:
// - a graphical session (XDG_SESSION_TYPE x11 or wayland) → Desktop;
// - a text session that still has a display (X forwarded over ssh) → None:
//   the machine at hand may be either;
// - a display without session information → Desktop;
// - no display: Desktop when the machine has a display manager, else Headless.
InstallKind PreselectKind(const EnvironmentReader& environment, bool hasDisplayManager);

}  // namespace kalvento
