// The link with a screen (offscreen here, a desktop without a tray): the
// small window of the link and its "Kraj rada".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "LinkInstallation.h"
#include "Mainlink.h"

namespace kalvento::e2e {
namespace {

TEST(ShellWindowTest, WithoutATrayASmallWindowOffersKrajRadaWhichStopsTheLink) {
  LinkInstallation shop;
  ::setenv("KALVENTO_LOCK_DIR", shop.LockDir().c_str(), 1);
  int argc = 1;
  char name[] = "ShellWindowTest";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);

  TFormMainLINK form(TFormMainLINK::Mode::Gui, MachineSettings(shop.ConfPath()), std::cerr);
  QWidget* window = nullptr;
  QTimer::singleShot(0, &form, &TFormMainLINK::FormShow);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!form.TimerActive()) return;  // still starting
    watch.stop();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->windowTitle() == TFormMainLINK::kCaption) window = top;
    }
    if (window == nullptr) return QApplication::exit(99);
    QPushButton* close = window->findChild<QPushButton*>();
    if (close == nullptr || close->text() != TFormMainLINK::kCloseCaption) return QApplication::exit(98);
    close->click();
  });
  watch.start(50);
  EXPECT_EQ(QApplication::exec(), TFormMainLINK::kStopped);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(150, 100));
  EXPECT_FALSE(form.TimerActive());
}

}  // namespace
}  // namespace kalvento::e2e
