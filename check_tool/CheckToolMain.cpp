#include "CheckToolMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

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

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

std::optional<Mode> ParseArguments(int argc, char** argv) {
  if (argc <= 1) return Mode::Window;
  if (argc > 2) return std::nullopt;
  if (std::strcmp(argv[1], "--scan") == 0) return Mode::Scan;
  if (std::strcmp(argv[1], "--version") == 0) return Mode::Version;
  return std::nullopt;
}

int RunScan(const MachineSettings& machine) {
  ConsoleOperator messages(std::cout);
  CheckToolPrinter printer(machine, messages);
  ConsoleScanReport report(std::cout, std::cerr);
  PortScan scan(printer.FP(), printer.ComPortFiskal(), machine, printer.Terminate(), report);
  return scan.ScanPorts().Found() ? kFound : kNotFound;
}

int RunWindow(CheckToolEdition edition, const MachineSettings& machine) {
  TFormFPCheck form(edition, machine);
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
    box.exec();
  } else {
    out << kAlreadyRunning << std::endl;
  }
  FocusListener::SignalRunningInstance(TFormFPCheck::kFocusName);
}

int RunCheckTool(CheckToolEdition edition, int argc, char** argv) {
  std::optional<Mode> mode = ParseArguments(argc, argv);
  if (!mode) {
    std::cerr << "usage: " << CheckToolProgramName(edition) << " [--scan | --version]" << std::endl;
    return kUsage;
  }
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
    return windows ? RunWindow(edition, machine) : RunScan(machine);
  } catch (const std::exception& failure) {
    ShowStartFailure(windows, failure.what());
    return kFailed;
  }
}

}  // namespace kalvento
