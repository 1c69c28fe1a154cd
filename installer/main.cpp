// Postavljac: the installer of a Kalvento till.
//
// Finishes an installation whose files are laid out under the root (programs
// in Run, clean databases and default settings files in Other): the machine
// settings, the databases, the settings files, the shortcuts, the rights and
// the way the link starts (see Installation.h). With a screen it asks in its
// dialogs; with --yes, or without a screen, it runs the same steps and writes
// every message on standard error, the closing text last.
// Exit status: 0 complete, 1 stopped by a fatal error (or a wrong command
// line, or the first dialog closed), 2 complete with warnings.
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "InstallChoices.h"
#include "Installation.h"
#include "KalventoVersion.h"
#include "MessageBoxReporter.h"
#include "OutcomeDialog.h"
#include "SetupDialog.h"
#include "StderrReporter.h"

namespace {

using namespace kalvento;

constexpr int kStopped = 1;

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int RunWithoutDialogs(int argc, char** argv, const InstallPlaces& places, const InstallChoices& choices) {
  const QCoreApplication application(argc, argv);
  StderrReporter reporter(std::cerr);
  if (choices.kind == InstallKind::None) {
    std::cerr << kErrorCaption << ": " << kNothingChosenText << " (--kind desktop ili --kind headless)\n"
              << kIncompleteText << std::endl;
    return kStopped;
  }
  const InstallOutcome outcome = Installation(places, choices, reporter).Run();
  std::cerr << outcome.ClosingText() << std::endl;
  return outcome.ExitStatus();
}

int RunWithDialogs(int argc, char** argv, const InstallPlaces& places, InstallChoices choices) {
  const QApplication application(argc, argv);
  choices.desktopShortcut = true;
  choices.menuShortcut = true;
  SetupDialog setup(choices);
  if (setup.exec() != QDialog::Accepted) return kStopped;
  MessageBoxReporter reporter;
  const InstallOutcome outcome = Installation(places, setup.Choices(), reporter).Run();
  std::cerr << outcome.ClosingText() << std::endl;
  // A fatal error ends the program right after its box.
  if (!outcome.fatal) OutcomeDialog(outcome).exec();
  return outcome.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  // Folders made on the way are never writable by others, whatever the
  // caller's mask.
  ::umask(022);
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const CommandLineError& failure) {
    std::cerr << "Postavljac: " << failure.what() << "\n" << Usage();
    return kStopped;
  }
  if (line.version) {
    std::cout << "Postavljac " << kKalventoVersion << std::endl;
    return 0;
  }
  if (line.help) {
    std::cout << Usage();
    return 0;
  }

  InstallChoices choices;
  choices.kind = line.kind.value_or(PreselectKind(ProcessEnvironment(), MachineHasDisplayManager()));
  choices.desktopShortcut = line.desktop;
  choices.menuShortcut = line.menu;
  choices.newDatabases = line.newDatabases;
  choices.newSettings = line.newSettings;
  const InstallPlaces places = InstallPlaces::FromEnvironment(line.root);

  if (line.yes || !HasDisplay()) return RunWithoutDialogs(argc, argv, places, choices);
  return RunWithDialogs(argc, argv, places, choices);
}
