// Brovinta [--headless]: the link service.
// Brovinta --status [--json]: the running link's status (StatusCommand.h);
// exit status 0 running, 1 stuck, 3 not running.
// Brovinta --support-bundle [FILE]: one .tar.gz for a technician
// (SupportBundle.h); exit status 0 when written, 1 when not.
// Brovinta --reconcile [zet_id]: a day's books (ReconcileCommand.h); exit
// status 0 agree, 1 differ, 2 unreadable.
// Brovinta --version: the program's name and version.
//
// One instance per machine: a second start tells the running one to come to
// the front and ends with 0. Without a display, or with --headless, it runs
// without windows (as a systemd service). SIGTERM and SIGINT stop it like
// "Kraj rada". Exit status: 0 for a requested stop, 1 when it ended on a
// failure (a start-up check, a lost printer, an error it could not go on
// from), 2 for a wrong command line.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "FirebirdClient.h"
#include "ImportantMessages.h"
#include "JournalStream.h"
#include "KalventoVersion.h"
#include "Mainlink.h"
#include "NamedMutex.h"
#include "ReconcileCommand.h"
#include "StatusCommand.h"
#include "StopSignals.h"
#include "SupportBundle.h"

namespace {

using kalvento::TFormMainLINK;

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

void ShowFatal(TFormMainLINK::Mode mode, const std::string& text) {
  std::cerr << kalvento::JournalStream::Prefix(kalvento::JournalStream::kError)
            << "Brovinta: " << kalvento::ImportantMessages::LogLine(text) << std::endl;
  if (mode == TFormMainLINK::Mode::Gui) {
    QMessageBox::critical(nullptr, TFormMainLINK::kCaption, QString::fromStdString(text));
  }
}

int RunLink(TFormMainLINK::Mode mode) {
  kalvento::StopSignals stopSignals;
  // A stop lets the receipt under way finish; the database stays attached
  // until the link lets go of it.
  try {
    kalvento::firebird::KeepAttachmentsOnStopSignals();
  } catch (const std::exception& failure) {
    std::cerr << "Brovinta: " << failure.what() << std::endl;
  }
  const kalvento::MachineSettings machine;
  // The link runs on without the installation root (every folder then hangs
  // off "/"), but whoever reads the error that follows needs to know why.
  if (machine.Kalvento("Local_Install_Dir").empty()) {
    std::cerr << "Brovinta: " << machine.Path() << " names no Local_Install_Dir in [Kalvento]" << std::endl;
  }
  try {
    TFormMainLINK form(mode, machine, std::cerr);
    QObject::connect(&stopSignals, &kalvento::StopSignals::Stop, &form, &TFormMainLINK::Close1Click);
    QTimer::singleShot(0, &form, &TFormMainLINK::FormShow);
    return QCoreApplication::exec();
  } catch (const std::exception& failure) {
    ShowFatal(mode, failure.what());
    return TFormMainLINK::kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Brovinta " << kalvento::kKalventoVersion << std::endl;
    return 0;
  }
  const bool bundleFileOk = argc < 3 || std::strcmp(argv[2], "-") == 0 || argv[2][0] != '-';
  if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--support-bundle") == 0 && bundleFileOk) {
    // Only reads, with the caller's rights; the link may run or not.
    const kalvento::SupportBundle bundle(kalvento::MachineSettings(), TFormMainLINK::kStartedMutexName);
    const int status = bundle.Write(argc == 3 ? argv[2] : "", std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);  // as below: Firebird's exit-time shutdown is not wanted
  }
  bool showStatus = false;
  bool json = false;
  bool wrong = false;
  bool reconcile = false;
  std::string reconcileDay;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reconcile") == 0 && i == 1) {
      reconcile = true;
      if (argc == 3) reconcileDay = argv[2];
      wrong = argc > 3;
      break;
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--status") == 0) {
      showStatus = true;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else {
      wrong = true;
    }
  }
  if (wrong || (json && !showStatus) || (showStatus && headless)) {
    std::cerr << "usage: Brovinta [--headless]\n       Brovinta --status [--json]\n"
                 "       Brovinta --support-bundle [FILE]\n       Brovinta --reconcile [zet_id]\n"
                 "       Brovinta --version"
              << std::endl;
    return 2;
  }
  if (reconcile) {
    // Reads the database only; the link may be running.
    const int status = kalvento::RunReconcile(kalvento::MachineSettings(), reconcileDay, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);  // as below: Firebird's exit-time shutdown is not wanted
  }
  if (showStatus) {
    // Only looks: takes no lock and opens nothing of the link's.
    const kalvento::StatusCommand command(kalvento::MachineSettings(), TFormMainLINK::kStartedMutexName);
    return command.Run(json, std::cout);
  }
  if (!HasDisplay()) headless = true;
  const auto mode = headless ? TFormMainLINK::Mode::Headless : TFormMainLINK::Mode::Gui;

  std::unique_ptr<kalvento::NamedMutex> started;
  try {
    started = std::make_unique<kalvento::NamedMutex>(TFormMainLINK::kStartedMutexName);
  } catch (const std::exception& failure) {
    std::cerr << "Brovinta: " << failure.what() << std::endl;
    return TFormMainLINK::kFailed;
  }
  if (!started->Owned()) {
    QCoreApplication app(argc, argv);
    TFormMainLINK::SignalRunningInstance();
    return 0;
  }

  std::unique_ptr<QCoreApplication> app;
  if (headless) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    auto gui = std::make_unique<QApplication>(argc, argv);
    gui->setQuitOnLastWindowClosed(false);  // the link lives in the tray
    app = std::move(gui);
  }
  const int status = RunLink(mode);
  started->Release();
  app.reset();
  // Everything the link opened is closed by now (database detached, port,
  // locks). The Firebird client library's own exit-time shutdown would race
  // its helper thread against the end of the process, so the process ends
  // here without running exit handlers.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
