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
    if (c == '%') {
      value += "%%";
    } else if (c == '\\') {
      value += "\\\\";
    } else {
      value += c;
    }
  }
  return value;
}

// Values of other keys: no line breaks, backslashes doubled.
std::string PlainValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n' || c == '\r') {
      value += ' ';
    } else {
      value += c;
    }
  }
  return value;
}

// A desktop entry that starts `program` of the Run folder; `extra` holds
// further "Key=value" lines.
std::string ProgramEntry(const InstallPlaces& places, const std::string& program, const std::string& comment,
                         const std::string& extra) {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + program + "\nComment=" + comment +
         "\nExec=" + ExecLine(places, program) + "\nPath=" + PlainValue(places.Path("Run")) + "\nTerminal=false\n" +
         extra;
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
  return ProgramEntry(places, "Pokretalnik", "Kalvento - pokretanje programa kase", "Categories=Office;Finance;\n");
}

std::string TrayAutostartEntry(const InstallPlaces& places) {
  return ProgramEntry(places, "Brovinta", "Kalvento - veza sa fiskalnim stampacem FP-550",
                      "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
}

}  // namespace kalvento
