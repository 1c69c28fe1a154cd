// Brovinta_MENU [--version]: the operator's menu of printer reports and
// commands, sent to the running link service as command files.
//
// It starts only while the link runs and when the machine settings name the
// installation root; otherwise it shows why in the error box and ends. There
// is no single-instance rule. Exit status 0 (also after such an error), 2
// for a wrong command line, 1 without a display to show the menu on.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "KalventoVersion.h"
#include "Mainlinkmenu.h"
#include "MenuMessages.h"

namespace {

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << kalvento::kMenuProgramName << " " << kalvento::kKalventoVersion << std::endl;
    return 0;
  }
  if (argc != 1) {
    std::cerr << "usage: Brovinta_MENU [--version]" << std::endl;
    return 2;
  }
  if (!HasDisplay()) {
    std::cerr << "Brovinta_MENU: no display to show the menu on (DISPLAY or WAYLAND_DISPLAY)" << std::endl;
    return 1;
  }

  QApplication app(argc, argv);
  try {
    kalvento::TFormMainLinkMenu menu{kalvento::MachineSettings(), kalvento::DefaultClock()};
    menu.show();
    QApplication::exec();
  } catch (const std::exception& failure) {
    std::cerr << "Brovinta_MENU: " << failure.what() << std::endl;
    kalvento::ShowError(nullptr, failure.what());
  }
  return 0;
}
