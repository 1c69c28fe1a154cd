// CommandLine: the installer's options.
//
//   Postavljac [--root DIR] [--kind desktop|headless] [--desktop] [--menu]
//              [--new-databases] [--new-settings] [--yes] [--version] [--help]
//
// --root names the installation root (default /opt/kalvento); --kind chooses
// the kind of till instead of the preselection; --desktop and --menu wish
// the launcher's shortcuts, --new-databases and --new-settings the clean
// copies over existing ones (without dialogs; the dialogs ask); --yes runs
// without dialogs even on a screen.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InstallChoices.h"

namespace kalvento {

class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  std::string root;
  std::optional<InstallKind> kind;
  bool desktop = false;
  bool menu = false;
  bool newDatabases = false;
  bool newSettings = false;
  bool yes = false;
  bool version = false;
  bool help = false;
};

// The options of `arguments` (without the program name). Throws
// CommandLineError for an unknown option or a missing or wrong value.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text printed for --help and after a wrong command line.
std::string Usage();

}  // namespace kalvento
