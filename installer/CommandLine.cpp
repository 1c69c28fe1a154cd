/*
 * Turns the argument list into a CommandLine in a single pass from left to right, and holds the
 * usage text. A wrong argument ends the pass by exception, so the caller never gets a half-filled
 * result. Options are only recorded here: --help does not stop the parsing, and a repeated option
 * with a value keeps its last one.
 */
#include "CommandLine.h"

namespace kalvento {
namespace {

// The match is exact and case-sensitive; InstallKind::None cannot be asked for by name.
InstallKind KindNamed(const std::string& name) {
  if (name == "desktop") return InstallKind::Desktop;
  if (name == "headless") return InstallKind::Headless;
  throw CommandLineError("--kind: \"" + name + "\" nije ni desktop ni headless");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name value" and "--name=value" for the options that take a value.
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
      // `i` is captured by reference, so taking the value also skips it: for "--root" at index 0
      // the value is read at 1 and the loop goes on at 2.
      if (argument == name) {
        if (i + 1 >= arguments.size()) throw CommandLineError(name + ": nedostaje vrednost");
        return arguments[++i];
      }
      // "--root=/a" gives "/a". "--root=" gives an empty string rather than nullopt, so the option
      // counts as present and its empty value is refused by the branch that handles it.
      if (argument.starts_with(name + "=")) return argument.substr(name.size() + 1);
      return std::nullopt;
    };
    if (const auto root = value("--root")) {
      if (root->empty()) throw CommandLineError("--root: prazna putanja");
      line.root = *root;
    } else if (const auto kind = value("--kind")) {
      line.kind = KindNamed(*kind);
    } else if (argument == "--desktop") {
      line.desktop = true;
    } else if (argument == "--menu") {
      line.menu = true;
    } else if (argument == "--new-databases") {
      line.newDatabases = true;
    } else if (argument == "--new-settings") {
      line.newSettings = true;
    } else if (argument == "--yes") {
      line.yes = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else {
      // Flags are compared whole, so "--yes=1" ends up here too.
      throw CommandLineError("nepoznata opcija \"" + argument + "\"");
    }
  }
  return line;
}

std::string Usage() {
  return "Upotreba: Postavljac [--root DIR] [--kind desktop|headless] [--desktop] [--menu]\n"
         "                    [--new-databases] [--new-settings] [--yes] [--version]\n"
         "  --root DIR         koren instalacije (podrazumevano /opt/kalvento)\n"
         "  --kind KIND        desktop: kasa sa ekranom; headless: bez ekrana (servis)\n"
         "  --desktop, --menu  precica Pokretalnika na Desktop / u meni programa\n"
         "  --new-databases    zameni postojece baze cistim\n"
         "  --new-settings     zameni postojece .INI fajle podrazumevanim\n"
         "  --yes              bez dijaloga; poruke idu na standardni izlaz za greske\n"
         "Izlazni status: 0 uspesno, 1 prekinuto (fatalna greska), 2 zavrseno sa upozorenjima.\n";
}

}  // namespace kalvento
