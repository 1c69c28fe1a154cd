/*
 * Turns the command line into one of three runs: the version line, a console scan or the window.
 * RunCheckTool parses first, so a usage error or --version ends before a Qt application or the
 * lock exists. It then settles the mode, builds the matching application object, takes the lock in
 * the full edition, and only after that reads the machine settings and enters RunWindow or
 * RunScan. The lock lives in the same block as both runs, so it is held until they return.
 */
#include "CheckToolMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "CheckToolOperators.h"
#include "CheckToolPrinter.h"
#include "KalventoVersion.h"
#include "NamedMutex.h"
#include "ScanReports.h"

namespace kalvento {
namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

enum class Mode { Window, Scan, Version };

// Looks only at the environment and opens no connection; a variable set to an empty string counts
// as unset.
bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

struct Arguments {
  Mode mode = Mode::Window;
  std::string port;  // --port: the one port to ask; empty: COM1 to COM12
};

// Returns nullopt for a usage error. Options may come in either order, but a repeated --scan or
// --port is refused, and --version must stand alone: "--version --scan" has argc 3 and fails.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool scan = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scan") == 0 && !scan) {
      scan = true;
    } else if (std::strcmp(argv[i], "--version") == 0 && argc == 2) {
      arguments.mode = Mode::Version;
      return arguments;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc && arguments.port.empty() &&
               PortScan::IsPortName(argv[i + 1])) {
      // Steps past the value too, or the loop would read the port name as an option.
      arguments.port = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  if (scan) arguments.mode = Mode::Scan;
  return arguments;
}

int RunScan(const MachineSettings& machine, const std::string& port) {
  ConsoleOperator messages(std::cout);
  CheckToolPrinter printer(machine, messages);
  ConsoleScanReport report(std::cout, std::cerr);
  PortScan scan(printer.FP(), printer.ComPortFiskal(), machine, printer.Terminate(), report);
  scan.ScanOnly(port);
  return scan.ScanPorts().Found() ? kFound : kNotFound;
}

// Starts no scan itself; a click on Panel1 does. The status is the event loop's, so it is 1 when
// Panel1Click exits after losing the printer.
int RunWindow(CheckToolEdition edition, const MachineSettings& machine, const std::string& port) {
  TFormFPCheck form(edition, machine);
  form.ScanOnly(port);
  form.show();
  return QApplication::exec();
}

void ShowStartFailure(bool windows, const std::string& text) {
  std::cerr << TFormFPCheck::kCaption << ": " << text << std::endl;
  if (windows) QMessageBox::critical(nullptr, TFormFPCheck::kCaption, QString::fromStdString(text));
}

}  // namespace

const char* CheckToolProgramName(CheckToolEdition edition) {
  return edition == CheckToolEdition::Full ? "Proveravac" : "Proveravac_RS";
}

void TellAlreadyRunning(bool windows, std::ostream& out) {
  if (windows) {
    QMessageBox box(QMessageBox::NoIcon, TFormFPCheck::kCaption, kAlreadyRunning, QMessageBox::Ok);
    box.setObjectName("AlreadyRunningBox");
    // Blocks until the box is closed, so the running tool is called to the front only afterwards.
    box.exec();
  } else {
    out << kAlreadyRunning << std::endl;
  }
  FocusListener::SignalRunningInstance(TFormFPCheck::kFocusName);
}

int RunCheckTool(CheckToolEdition edition, int argc, char** argv) {
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::cerr << "usage: " << CheckToolProgramName(edition) << " [--scan] [--port COMn|/dev/...] | --version"
              << std::endl;
    return kUsage;
  }
  std::optional<Mode> mode = arguments->mode;
  if (*mode == Mode::Version) {
    std::cout << CheckToolProgramName(edition) << " " << kKalventoVersion << std::endl;
    return 0;
  }
  if (*mode == Mode::Window && !HasDisplay()) {
    // A remote shell without a screen: the window could not open, so the
    // scan runs as --scan would.
    std::cerr << CheckToolProgramName(edition) << ": nema ekrana - provera bez prozora (--scan)" << std::endl;
    mode = Mode::Scan;
  }
  const bool windows = *mode == Mode::Window;
  // Declared outside the try block so that it outlives the window and still exists when the
  // handler shows its box. Widgets need a QApplication; the console scan does without one.
  std::unique_ptr<QCoreApplication> app;
  if (windows) {
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }

  try {
    std::optional<NamedMutex> instance;
    if (edition == CheckToolEdition::Full) {
      instance.emplace(kInstanceLockName);
      if (!instance->Owned()) {
        TellAlreadyRunning(windows, std::cout);
        return windows ? 0 : kNotFound;
      }
    }
    const MachineSettings machine;
    return windows ? RunWindow(edition, machine, arguments->port) : RunScan(machine, arguments->port);
  } catch (const std::exception& failure) {
    ShowStartFailure(windows, failure.what());
    return kFailed;
  }
}

}  // namespace kalvento
