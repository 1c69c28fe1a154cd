// The link with a screen (offscreen here, a desktop without a tray): the
// small window of the link, the state it shows in one line, and its "Kraj
// rada". With KALVENTO_SCREENSHOT set, the window is saved as that picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "LinkInstallation.h"
#include "Mainlink.h"

namespace kalvento::e2e {
namespace {

TEST(ShellWindowTest, WithoutATrayASmallWindowShowsTheStateAndOffersKrajRadaWhichStopsTheLink) {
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
  int ticks = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (++ticks > 600) return QApplication::exit(96);  // 30 s
    if (!form.TimerActive()) return;                   // still starting
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->windowTitle() == TFormMainLINK::kCaption) window = top;
    }
    if (window == nullptr) return QApplication::exit(99);
    const QLabel* state = window->findChild<QLabel*>();
    if (state == nullptr) return QApplication::exit(97);
    if (state->text() != "idle") return;  // shown once the first pass has run
    watch.stop();
    if (const char* picture = std::getenv("KALVENTO_SCREENSHOT")) window->grab().save(picture);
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
