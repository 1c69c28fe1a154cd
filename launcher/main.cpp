// Pokretalnik [--version]: the launcher, the till's start menu.
//
// One instance per machine: a second start asks the running launcher to
// come to the front and ends at once with 0, without a message. Exit status:
// 0 when the window was closed (or for the second start), 1 when it could not
// start (the reason shown in a message box and on standard error), 2 for a
// wrong command line.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "FocusChannel.h"
#include "KalventoVersion.h"
#include "Mainstarter.h"
#include "NamedMutex.h"

namespace {

using kalvento::TFormMainStarter;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// The application's standard exception box: the text, also on standard error.
void ShowFatal(const std::string& text) {
  std::cerr << "Pokretalnik: " << text << std::endl;
  QMessageBox::critical(nullptr, TFormMainStarter::kCaption, QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "Pokretalnik " << kalvento::kKalventoVersion << std::endl;
      return 0;
    }
    std::cerr << "usage: Pokretalnik [--version]" << std::endl;
    return kUsage;
  }

  std::unique_ptr<kalvento::NamedMutex> started;
  std::string lockFailure;
  try {
    started = std::make_unique<kalvento::NamedMutex>(TFormMainStarter::kStartedMutexName);
  } catch (const kalvento::NamedMutexError& failure) {
    lockFailure = failure.what();
  }
  if (started && !started->Owned()) {
    QCoreApplication app(argc, argv);
    kalvento::FocusChannel::Signal(TFormMainStarter::kFocusName);
    return 0;
  }
  if (!HasDisplay()) {
    std::cerr << "Pokretalnik: no display (DISPLAY or WAYLAND_DISPLAY is not set)" << std::endl;
    return kFailed;
  }

  QApplication app(argc, argv);
  if (!lockFailure.empty()) {
    ShowFatal(lockFailure);
    return kFailed;
  }
  int status = kFailed;
  try {
    TFormMainStarter window;
    window.show();
    window.activateWindow();
    status = QApplication::exec();
  } catch (const std::exception& failure) {
    ShowFatal(failure.what());
  }
  started->Release();
  return status;
}
