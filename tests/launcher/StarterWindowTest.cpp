#include "Mainstarter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "LauncherInstall.h"
#include "NamedMutex.h"
#include "P00_framelogo.h"

namespace kalvento {
namespace {

using testing::LauncherInstall;

QApplication& App() {
  static int argc = 1;
  static char name[] = "starter-window-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::filesystem::path Artefact(const std::string& name) {
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / name;
  std::filesystem::create_directories(picture.parent_path());
  return picture;
}

// A message the launcher showed.
struct Shown {
  QString caption, message, parameter;
  bool warning = false;
  bool okOnly = false;
};

class StarterWindowTest : public ::testing::Test {
 protected:
  StarterWindowTest() {
    install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() +
                        "\n[Contact]\nMail=podrska@kalvento.example\nDownload=https://kalvento.example/preuzmi\n");
  }

  TFormMainStarter& Window() {
    if (!window_) {
      window_ = std::make_unique<TFormMainStarter>(install_.Machine());
      window_->show();
    }
    return *window_;
  }

  // Runs `action` and answers every message dialog it shows with OK,
  // recording what each said; `whileShown` runs while the first one is up.
  std::vector<Shown> MessagesDuring(const std::function<void()>& action,
                                    const std::function<void(TFormMDMsgDlg&)>& whileShown = {}) {
    std::vector<Shown> shown;
    TFormMDMsgDlg& dialog = Window().MsgDlg();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!dialog.isVisible()) return;
      shown.push_back({dialog.windowTitle(), dialog.LabelMsg->text(), dialog.LabelPar->text(),
                       dialog.ImageWarn->isVisible(), dialog.BitBtn1->isVisible() && !dialog.BitBtn2->isVisible()});
      if (whileShown && shown.size() == 1) whileShown(dialog);
      dialog.BitBtn1->click();
    });
    watch.start(10);
    action();
    QApplication::processEvents();
    return shown;
  }

  void Type(Qt::Key key) { QTest::keyClick(&Window(), key); }
  void Click(int panel) { QTest::mouseClick(Window().Panel(panel), Qt::LeftButton); }
  // What the operator does: a typed key, or a click on a panel.
  struct Input {
    Qt::Key key = Qt::Key_unknown;
    int panel = 0;
  };
  static Input Key(Qt::Key key) { return {key, 0}; }
  static Input PanelNo(int panel) { return {Qt::Key_unknown, panel}; }
  void Press(const Input& input) { input.panel == 0 ? Type(input.key) : Click(input.panel); }

  QApplication& app_ = App();  // before any window
  LauncherInstall install_;
  std::unique_ptr<TFormMainStarter> window_;
};

TEST_F(StarterWindowTest, FirstStartShowsTheDefaultTitlesOnTheNumberedPanels) {
  ASSERT_FALSE(std::filesystem::exists(install_.IniPath()));
  TFormMainStarter& window = Window();
  EXPECT_TRUE(std::filesystem::exists(install_.IniPath()));
  const char* const captions[] = {"1. Startuj LINK", "2. Startuj KASU", "3. Startuj STORE", "4. ", "5. ", "6. ",
                                  "7. ", "8. ", "9. ", "0. Kraj rada"};
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(window.Panel(n)->text(), captions[n - 1]) << "Panel" << n;

  const QString picture = QString::fromStdString(Artefact("launcher.png").string());
  ASSERT_TRUE(window.grab().save(picture));
  std::cout << "Screenshot of the launcher: " << picture.toStdString() << std::endl;
}

TEST_F(StarterWindowTest, WindowHasItsFixedLayout) {
  TFormMainStarter& window = Window();
  EXPECT_EQ(window.windowTitle(), "Kalvento - STARTER v3.1.10");
  EXPECT_EQ(window.size(), QSize(572, 523));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(135, 206, 235));
  const struct {
    int panel;
    QRect place;
    QColor background;
    int fontPixels;
  } panels[] = {
      {1, {24, 24, 250, 60}, Qt::darkBlue, 19},       {2, {24, 103, 250, 60}, QColor(0, 0, 128), 19},
      {3, {24, 182, 250, 60}, QColor(0, 0, 128), 19}, {4, {24, 261, 250, 60}, QColor(0, 0, 128), 19},
      {5, {24, 340, 250, 60}, QColor(0, 0, 128), 19}, {6, {298, 24, 250, 60}, QColor(0, 0, 128), 19},
      {7, {298, 103, 250, 60}, QColor(0, 0, 128), 19}, {8, {298, 182, 250, 60}, QColor(0, 0, 128), 19},
      {9, {298, 261, 250, 60}, QColor(0, 0, 128), 19}, {10, {298, 340, 250, 60}, QColor(0, 0, 128), 19},
      {11, {298, 419, 150, 30}, Qt::red, 16},          {12, {298, 449, 150, 20}, Qt::white, 11},
  };
  for (const auto& p : panels) {
    const QLabel* panel = window.Panel(p.panel);
    EXPECT_EQ(panel->objectName(), "Panel" + QString::number(p.panel));
    EXPECT_EQ(panel->geometry(), p.place) << "Panel" << p.panel;
    EXPECT_EQ(panel->palette().color(QPalette::Window), p.background) << "Panel" << p.panel;
    EXPECT_EQ(panel->font().pixelSize(), p.fontPixels) << "Panel" << p.panel;
  }
  EXPECT_EQ(window.Panel(11)->text(), "Pokretalnik");
  EXPECT_EQ(window.Panel(12)->text(), "Kalvento Retail Solutions");
  EXPECT_EQ(window.Label1->text(), "RS v3.1");
  EXPECT_EQ(window.Label1->pos(), QPoint(473, 445));
  EXPECT_EQ(window.Frame1->pos(), QPoint(25, 485));
  EXPECT_EQ(window.Frame1->FrameLayout(), TFrame1::Layout::Launcher);
  EXPECT_EQ(window.Frame1->LabelMail->text(), "podrska@kalvento.example");
  EXPECT_TRUE(window.ListensForFocus());
}

TEST_F(StarterWindowTest, TitleChangedByHandIsKeptAndShown) {
  LauncherInstall::WriteFile(install_.IniPath(), "[Titles]\nTitle2=Kasa - prodaja\nTitle7=<b>Cenovnik</b>\n");
  EXPECT_EQ(Window().Panel(2)->text(), "2. Kasa - prodaja");
  EXPECT_EQ(Window().Panel(7)->text(), "7. <b>Cenovnik</b>");
  EXPECT_EQ(Window().Panel(7)->textFormat(), Qt::PlainText);
  window_.reset();
  EXPECT_EQ(MemIniFile(install_.IniPath()).ReadString("Titles", "Title2"), "Kasa - prodaja");
  EXPECT_EQ(Window().Panel(2)->text(), "2. Kasa - prodaja") << "second start";
}

TEST_F(StarterWindowTest, ButtonWithoutAProgramDoesNothing) {
  for (const bool byKey : {true, false}) {
    const auto shown = MessagesDuring([&] { byKey ? Type(Qt::Key_4) : Click(4); });
    EXPECT_TRUE(shown.empty()) << (byKey ? "key 4" : "Panel4");
    EXPECT_FALSE(Window().LastStartedProcess().has_value());
    EXPECT_TRUE(Window().isVisible());
  }
}

TEST_F(StarterWindowTest, ProgramThatCannotStartIsReportedWithItsFullPath) {
  LauncherInstall::WriteFile(install_.RunDir() + "/Uputstvo.txt", "not a program\n");
  LauncherInstall::WriteFile(install_.IniPath(), "[Programs]\nProgram5=Tesorina.exe\nProgram6=Uputstvo.txt\n");
  const struct {
    const char* name;
    Input press;
    std::string parameter;
  } cases[] = {
      {"key 1, Brovinta missing", Key(Qt::Key_1), install_.RunDir() + "/Brovinta"},
      {"Panel3, Skladorix missing", PanelNo(3), install_.RunDir() + "/Skladorix"},
      {"key 5, a Windows name missing both ways", Key(Qt::Key_5),
       install_.RunDir() + "/Tesorina.exe"},
      {"key 6, a file that is no program", Key(Qt::Key_6),
       install_.RunDir() + "/Uputstvo.txt"},
  };
  bool saved = false;
  for (const auto& c : cases) {
    const auto shown = MessagesDuring([&] { Press(c.press); }, [&](TFormMDMsgDlg& dialog) {
      if (saved) return;
      const QString picture = QString::fromStdString(Artefact("launcher-MSG-1103.png").string());
      saved = dialog.grab().save(picture);
      std::cout << "Screenshot of message 103 from the launcher: " << picture.toStdString() << std::endl;
    });
    ASSERT_EQ(shown.size(), 1U) << c.name;
    EXPECT_EQ(shown[0].caption, "MSG - 1103") << c.name;
    EXPECT_EQ(shown[0].message, "Trazeni program nije instaliran <#1>") << c.name;
    EXPECT_EQ(shown[0].parameter.toStdString(), c.parameter) << c.name;
    EXPECT_TRUE(shown[0].warning) << c.name;
    EXPECT_TRUE(shown[0].okOnly) << c.name;
    EXPECT_TRUE(Window().isVisible()) << c.name;
  }
  EXPECT_TRUE(saved);
}

TEST_F(StarterWindowTest, ANameLeadingOutOfTheRunFolderIsRefusedWithMessage103) {
  // STARTER.INI is the group's: a member's program elsewhere in the tree
  // must not be started as the operator.
  const std::string evil = install_.Path("Appl/evil");
  LauncherInstall::WriteFile(evil, "#!/bin/sh\ntouch '" + evil + ".ran'\n");
  std::filesystem::permissions(evil, std::filesystem::perms::owner_all);
  install_.AddProgram("Brovinta");
  LauncherInstall::WriteFile(install_.IniPath(), "[Programs]\nProgram1=../Appl/evil\nProgram2=" + evil +
                                                     "\nProgram3=..\nProgram4=./Brovinta\n");
  const struct {
    const char* name;
    Input press;
    std::string parameter;
  } cases[] = {
      {"up out of Run", Key(Qt::Key_1), install_.RunDir() + "/../Appl/evil"},
      {"a full path", Key(Qt::Key_2), install_.RunDir() + "/" + evil},
      {"the folder above", Key(Qt::Key_3), install_.RunDir() + "/.."},
      {"a path even within Run", Key(Qt::Key_4), install_.RunDir() + "/./Brovinta"},
  };
  for (const auto& c : cases) {
    const auto shown = MessagesDuring([&] { Press(c.press); });
    ASSERT_EQ(shown.size(), 1U) << c.name;
    EXPECT_EQ(shown[0].caption, "MSG - 1103") << c.name;
    EXPECT_EQ(shown[0].parameter.toStdString(), c.parameter) << c.name;
  }
  EXPECT_FALSE(Window().LastStartedProcess().has_value());
  EXPECT_FALSE(std::filesystem::exists(evil + ".ran"));
  EXPECT_FALSE(std::filesystem::exists(install_.Marker("Brovinta")));
}

TEST_F(StarterWindowTest, ProgramInTheRunFolderStartsAndTheLauncherStaysOpen) {
  const struct {
    const char* name;
    const char* program1;  // empty: the default
    Input press;
  } cases[] = {
      {"default entry, key 1", "", Key(Qt::Key_1)},
      {"Windows entry Brovinta.exe, key 1", "Brovinta.exe", Key(Qt::Key_1)},
      {"default entry, Panel1", "", PanelNo(1)},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(install_.Marker("Brovinta"));
    window_.reset();
    std::filesystem::remove(install_.IniPath());
    if (*c.program1 != '\0') {
      LauncherInstall::WriteFile(install_.IniPath(), std::string("[Programs]\nProgram1=") + c.program1 + "\n");
    }
    install_.AddProgram("Brovinta");
    const auto shown = MessagesDuring([&] { Press(c.press); });
    EXPECT_TRUE(shown.empty()) << c.name;
    ASSERT_TRUE(LauncherInstall::WaitForFile(install_.Marker("Brovinta"))) << c.name;
    EXPECT_EQ(LauncherInstall::ReadFile(install_.Marker("Brovinta")), "0 " + install_.RunDir() + "\n") << c.name;
    EXPECT_TRUE(Window().LastStartedProcess().has_value()) << c.name;
    EXPECT_TRUE(Window().isVisible()) << c.name;
  }
}

TEST_F(StarterWindowTest, RunFolderIsTakenFromTheMachineSettingsAtEachStart) {
  TFormMainStarter& window = Window();
  LauncherInstall other;  // another installation root, set after the launcher started
  other.AddProgram("Brovinta");
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + other.Root() + "\n");
  ::setenv("KALVENTO_LOCK_DIR", install_.LockDir().c_str(), 1);
  const auto shown = MessagesDuring([&] { window.LaunchProgram(1); });
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(LauncherInstall::WaitForFile(other.Marker("Brovinta")));
}

TEST_F(StarterWindowTest, EscZeroAndTheTenthPanelCloseOtherKeysDoNot) {
  const struct {
    const char* name;
    Input press;
    bool closes;
  } cases[] = {
      {"Esc", Key(Qt::Key_Escape), true},
      {"0", Key(Qt::Key_0), true},
      {"Panel10", PanelNo(10), true},
      {"a letter", Key(Qt::Key_K), false},
      {"Space", Key(Qt::Key_Space), false},
      {"F1", Key(Qt::Key_F1), false},
      {"the red name plate", PanelNo(11), false},
  };
  for (const auto& c : cases) {
    window_.reset();
    Window();
    const auto shown = MessagesDuring([&] { Press(c.press); });
    EXPECT_TRUE(shown.empty()) << c.name;
    EXPECT_EQ(!Window().isVisible(), c.closes) << c.name;
  }
}

TEST_F(StarterWindowTest, HeldKeyStartsTheProgramOnlyOnce) {
  install_.AddProgram("Brovinta");
  TFormMainStarter& window = Window();
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1", true);
  QApplication::sendEvent(&window, &repeated);
  EXPECT_FALSE(window.LastStartedProcess().has_value());
}

TEST_F(StarterWindowTest, SecondStartBringsThisWindowToTheFrontAndEndsAtOnce) {
  NamedMutex started(TFormMainStarter::kStartedMutexName);
  ASSERT_TRUE(started.Owned());
  TFormMainStarter& window = Window();
  window.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(window.isMinimized());
  int broughtToFront = 0;
  QObject::connect(&window, &TFormMainStarter::BroughtToFront, [&] { ++broughtToFront; });

  QProcess second;
  second.start(KALVENTO_POKRETALNIK, {});
  ASSERT_TRUE(second.waitForStarted());
  QEventLoop loop;  // the window must answer while the second start waits
  QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  if (second.state() != QProcess::NotRunning) loop.exec();
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.readAllStandardOutput(), "");
  EXPECT_EQ(second.readAllStandardError(), "");
  QApplication::processEvents();
  EXPECT_EQ(broughtToFront, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace kalvento
