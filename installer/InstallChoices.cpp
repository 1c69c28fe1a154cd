/*
 * Guesses the kind of till from the session variables and, failing those, from a display manager.
 * PreselectKind gets both sources as parameters, so it can be run with made-up ones.
 */
#include "InstallChoices.h"

#include <cstdlib>
#include <filesystem>

namespace kalvento {

EnvironmentReader ProcessEnvironment() {
  return [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // getenv gives null for an unset variable, from which no std::string may be built.
    return value != nullptr ? std::string(value) : std::string();
  };
}

bool MachineHasDisplayManager() {
  // With an error code, exists() returns false instead of throwing.
  std::error_code error;
  return std::filesystem::exists("/etc/systemd/system/display-manager.service", error) ||
         std::filesystem::exists("/etc/X11/default-display-manager", error);
}

InstallKind PreselectKind(const EnvironmentReader& environment, bool hasDisplayManager) {
  const std::string session = environment("XDG_SESSION_TYPE");
  const bool display = !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
  if (session == "x11" || session == "wayland") return InstallKind::Desktop;
  if (display) return session.empty() ? InstallKind::Desktop : InstallKind::None;
  return hasDisplayManager ? InstallKind::Desktop : InstallKind::Headless;
}

}  // namespace kalvento
