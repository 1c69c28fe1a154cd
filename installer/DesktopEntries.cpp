#include "DesktopEntries.h"

namespace kalvento {
namespace {

// The Exec= value for a program of the Run folder. "%" starts a field code
// and must be doubled; in a desktop file's value a backslash is doubled once
// more on top of the Exec quoting.
std::string ExecLine(const InstallPlaces& places, const std::string& program) {
  std::string command;
  if (!places.DefaultMachineSettings()) {
    command = "env " + QuoteExecArgument("KALVENTO_CONF=" + places.machineSettings) + " ";
  }
  command += QuoteExecArgument(places.Path("Run/" + program));
  std::string value;
  for (const char c : command) {
    if (c == '%') value += "%%";
    else if (c == '\\') value += "\\\\";
    else value += c;
  }
  return value;
}

// Values of other keys: no line breaks, backslashes doubled.
std::string PlainValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n' || c == '\r') value += ' ';
    else value += c;
  }
  return value;
}

}  // namespace

std::string QuoteExecArgument(const std::string& argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LauncherShortcut(const InstallPlaces& places) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Pokretalnik\n"
         "Comment=Kalvento - pokretanje programa kase\n"
         "Exec=" + ExecLine(places, "Pokretalnik") + "\n"
         "Path=" + PlainValue(places.Path("Run")) + "\n"
         "Terminal=false\n"
         "Categories=Office;Finance;\n";
}

std::string TrayAutostartEntry(const InstallPlaces& places) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Brovinta\n"
         "Comment=Kalvento - veza sa fiskalnim stampacem FP-550\n"
         "Exec=" + ExecLine(places, "Brovinta") + "\n"
         "Path=" + PlainValue(places.Path("Run")) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace kalvento
