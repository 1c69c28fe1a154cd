/*
 * Drives the launcher window as an operator would, with typed keys and clicks on panels, against a
 * temporary installation. The fixture creates the window at its first use, so a test writes
 * STARTER.INI and the programs beforehand; destroying the window and asking for it again plays a
 * second start. Message dialogs would block a test, so a timer records what they say and answers
 * them with OK. Results are read from the panels, from marker files left by small shell programs,
 * from the log and from the files written back.
 */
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
#include <regex>
#include <sstream>
#include <vector>

#include "LauncherInstall.h"
#include "NamedMutex.h"
#include "P00_framelogo.h"

namespace kalvento {
namespace {

using testing::LauncherInstall;

// Qt allows one application object per process, and it has to exist before any widget. It is
// created at the first call, shared by the tests and left alive until the process ends. argc and
// argv are static because QApplication keeps referring to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "starter-window-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Builds a path under the working folder of the test run and creates the folder for it, because
// saving a picture does not create missing folders.
std::filesystem::path Artefact(const std::string& name) {
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / name;
  std::filesystem::create_directories(picture.parent_path());
  return picture;
}

// A message the launcher showed.
struct Shown {
  QString caption, message, parameter;
  bool warning = false;
  // True when the OK button is visible and the second button is not, so the operator has nothing
  // to choose.
  bool okOnly = false;
};

// Each test gets a new fixture and so an installation of its own. Members are destroyed in reverse
// order: the window goes first, while its installation still exists.
class StarterWindowTest : public ::testing::Test {
 protected:
  // Writes the machine settings before any window reads them. STARTER.INI is deliberately not
  // created, so a test can begin with a first start.
  StarterWindowTest() {
    install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() +
                        "\n[Contact]\nMail=podrska@kalvento.example\nDownload=https://kalvento.example/preuzmi\n");
  }

  // Creates and shows the window at the first call, or at the first one after window_.reset(). A
  // window that has been closed is returned as it is and not shown again, which lets the tests ask
  // whether a key closed it.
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
    // This creates the window if there is none yet, so STARTER.INI must be ready before
    // MessagesDuring() is called.
    TFormMDMsgDlg& dialog = Window().MsgDlg();
    QTimer watch;
    // The timer has to fire inside action(): an open message runs its own event loop there, and
    // the launcher goes on only when the dialog has been answered.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!dialog.isVisible()) return;
      // Recorded before the click, because afterwards the dialog is hidden and its parts no longer
      // count as visible.
      shown.push_back({dialog.windowTitle(), dialog.LabelMsg->text(), dialog.LabelPar->text(),
                       dialog.ImageWarn->isVisible(), dialog.BitBtn1->isVisible() && !dialog.BitBtn2->isVisible()});
      // The new entry is already in the list, so a size of 1 means the first message.
      if (whileShown && shown.size() == 1) whileShown(dialog);
      // Closes the dialog and lets action() continue. Several messages from one action are thus
      // handled one after the other.
      dialog.BitBtn1->click();
    });
    watch.start(10);
    action();
    // Delivers what the action left in the event queue before the result is returned.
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
  // Panel 0 does not exist and therefore marks a typed key.
  static Input Key(Qt::Key key) { return {key, 0}; }
  static Input PanelNo(int panel) { return {Qt::Key_unknown, panel}; }
  // Sends the input the way its case describes, so one table can mix keys and clicks.
  void Press(const Input& input) { input.panel == 0 ? Type(input.key) : Click(input.panel); }

  // Declared first so that it is initialised first; the members after it may then create widgets.
  QApplication& app_ = App();  // before any window
  LauncherInstall install_;
  std::unique_ptr<TFormMainStarter> window_;
};

// A first start without STARTER.INI must create the file and show the default titles.
TEST_F(StarterWindowTest, FirstStartShowsTheDefaultTitlesOnTheNumberedPanels) {
  ASSERT_FALSE(std::filesystem::exists(install_.IniPath()));
  TFormMainStarter& window = Window();
  EXPECT_TRUE(std::filesystem::exists(install_.IniPath()));
  const char* const captions[] = {
      "1. Startuj LINK", "2. Startuj KASU", "3. Startuj STORE", "4. ", "5. ", "6. ", "7. ", "8. ", "9. ",
      "0. Kraj rada"};
  // Panels count from 1 and the array from 0. Panel 10 carries the digit 0, the key that ends the
  // program. A button without a title keeps its number, the dot and the blank after it.
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(window.Panel(n)->text(), captions[n - 1]) << "Panel" << n;

  const QString picture = QString::fromStdString(Artefact("launcher.png").string());
  ASSERT_TRUE(window.grab().save(picture));
  std::cout << "Screenshot of the launcher: " << picture.toStdString() << std::endl;
}

// Pins the layout in pixels, so a moved or recoloured part shows up here and not first at the
// till.
TEST_F(StarterWindowTest, WindowHasItsFixedLayout) {
  TFormMainStarter& window = Window();
  EXPECT_EQ(window.windowTitle(), "Kalvento - STARTER v3.1.10");
  EXPECT_EQ(window.size(), QSize(572, 523));
  // Equal minimum and maximum sizes are what keeps the operator from resizing the window.
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(135, 206, 235));
  // Each place is x, y, width and height. The ten buttons stand in two columns, 79 pixels apart
  // from top to top: 24, 103, 182, 261, 340. The second column begins at 298, which is 24 + 250
  // and a gap of 24.
  const struct {
    int panel;
    QRect place;
    QColor background;
    int fontPixels;
  } panels[] = {
      {1, {24, 24, 250, 60}, Qt::darkBlue, 19},        {2, {24, 103, 250, 60}, QColor(0, 0, 128), 19},
      {3, {24, 182, 250, 60}, QColor(0, 0, 128), 19},  {4, {24, 261, 250, 60}, QColor(0, 0, 128), 19},
      {5, {24, 340, 250, 60}, QColor(0, 0, 128), 19},  {6, {298, 24, 250, 60}, QColor(0, 0, 128), 19},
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
  // The address comes from the [Contact] section written by the fixture, so this also shows that
  // the frame reads the machine settings.
  EXPECT_EQ(window.Frame1->LabelMail->text(), "podrska@kalvento.example");
  EXPECT_TRUE(window.ListensForFocus());
}

TEST_F(StarterWindowTest, TitleChangedByHandIsKeptAndShown) {
  LauncherInstall::WriteFile(install_.IniPath(), "[Titles]\nTitle2=Kasa - prodaja\nTitle7=<b>Cenovnik</b>\n");
  EXPECT_EQ(Window().Panel(2)->text(), "2. Kasa - prodaja");
  EXPECT_EQ(Window().Panel(7)->text(), "7. <b>Cenovnik</b>");
  // As plain text the tags appear as typed; a label left to detect the format itself would show
  // bold letters instead.
  EXPECT_EQ(Window().Panel(7)->textFormat(), Qt::PlainText);
  // Ends the first start. The file must still hold the title without its number, or the next start
  // would show the number twice.
  window_.reset();
  EXPECT_EQ(MemIniFile(install_.IniPath()).ReadString("Titles", "Title2"), "Kasa - prodaja");
  EXPECT_EQ(Window().Panel(2)->text(), "2. Kasa - prodaja") << "second start";
}

// The file's encoding has to survive reading and writing: the letters are shown correctly, and the
// bytes stay those the Windows till knows.
TEST_F(StarterWindowTest, AStarterIniFromAWindowsTillInCp1250ShowsItsLettersAndIsWrittenBackSo) {
  // Brought from a Windows till: CP1250, CR LF.
  const std::string windowsTitles =
      "Title2=Kasa \xC8"
      "a\xE8"
      "ak\r\nTitle3=Skladi\x9A"
      "te \x8A"
      "abac\r\n";
  LauncherInstall::WriteFile(install_.IniPath(),
                             "[Titles]\r\n" + windowsTitles + "[Programs]\r\nProgram2=Tesorina.exe\r\n");
  // The second round reads what the first one left on disk, so a conversion that damages the
  // letters on writing would show there.
  for (int start = 1; start <= 2; ++start) {
    EXPECT_EQ(Window().Panel(2)->text(), QString::fromUtf8("2. Kasa Čačak")) << "start " << start;
    EXPECT_EQ(Window().Panel(3)->text(), QString::fromUtf8("3. Skladište Šabac")) << "start " << start;
    // Title1 is missing from the file and must come from the defaults.
    EXPECT_EQ(Window().Panel(1)->text(), "1. Startuj LINK") << "start " << start;
    if (start == 1) {
      const QString picture = QString::fromStdString(Artefact("launcher-cp1250.png").string());
      EXPECT_TRUE(Window().grab().save(picture));
      std::cout << "Screenshot of the launcher with a CP1250 STARTER.INI: " << picture.toStdString() << std::endl;
    }
    window_.reset();
  }
  // Still CP1250, completed with the missing keys; the Windows till reads it as before.
  const std::string written = LauncherInstall::ReadFile(install_.IniPath());
  // The same bytes as before, such as C8 for Č and 9A for š, but with plain line feeds instead of
  // CR LF. The literal is split because a hexadecimal escape would otherwise take in the letter
  // "a" that follows it.
  EXPECT_NE(written.find("Title2=Kasa \xC8"
                         "a\xE8"
                         "ak\nTitle3=Skladi\x9A"
                         "te \x8A"
                         "abac\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("Title1=Startuj LINK\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Program2=Tesorina.exe\n"), std::string::npos) << written;
  // In UTF-8 both Č and č begin with the byte C4, so finding it would mean that the title had been
  // converted.
  EXPECT_EQ(written.find("\xC4"), std::string::npos) << "no UTF-8 letters in it";
}

// The default for button 4 is empty. That is no error: there is no message, no start, and the
// window stays open, by key and by click alike.
TEST_F(StarterWindowTest, ButtonWithoutAProgramDoesNothing) {
  for (const bool byKey : {true, false}) {
    const auto shown = MessagesDuring([&] { byKey ? Type(Qt::Key_4) : Click(4); });
    EXPECT_TRUE(shown.empty()) << (byKey ? "key 4" : "Panel4");
    EXPECT_FALSE(Window().LastStartedProcess().has_value());
    EXPECT_TRUE(Window().isVisible());
  }
}

// Covers programs that are missing and files that are there but cannot be run. In both cases the
// operator sees the full path; in the second the system's reason is added below it.
TEST_F(StarterWindowTest, ProgramThatCannotStartIsReportedWithItsFullPath) {
  LauncherInstall::WriteFile(install_.RunDir() + "/Uputstvo.txt", "not a program\n");
  std::filesystem::create_directories(install_.RunDir() + "/Stari");
  LauncherInstall::WriteFile(install_.IniPath(),
                             "[Programs]\nProgram5=Tesorina.exe\nProgram6=Uputstvo.txt\nProgram7=Stari\n");
  // Program1 and Program3 are not in the file, so their default names appear. For Tesorina.exe the
  // message names the configured entry, not the shortened name that was tried as well.
  const struct {
    const char* name;
    Input press;
    std::string parameter;
  } cases[] = {
      {"key 1, Brovinta missing", Key(Qt::Key_1), install_.RunDir() + "/Brovinta"},
      {"Panel3, Skladorix missing", PanelNo(3), install_.RunDir() + "/Skladorix"},
      {"key 5, a Windows name missing both ways", Key(Qt::Key_5), install_.RunDir() + "/Tesorina.exe"},
      // There, but not startable: why, in the system's words.
      {"key 6, a file that is no program", Key(Qt::Key_6),
       install_.RunDir() + "/Uputstvo.txt\n\nNije pokrenut: Permission denied"},
      {"key 7, a folder", Key(Qt::Key_7), install_.RunDir() + "/Stari\n\nNije pokrenut: Is a directory"},
  };
  bool saved = false;
  for (const auto& c : cases) {
    const auto shown = MessagesDuring(
        [&] { Press(c.press); },
        [&](TFormMDMsgDlg& dialog) {
          if (c.parameter.find("Permission denied") != std::string::npos) {
            dialog.grab().save(QString::fromStdString(Artefact("launcher-MSG-1103-why.png").string()));
          }
          // One picture is enough. If saving fails the flag stays false, and the next case tries
          // again.
          if (saved) return;
          const QString picture = QString::fromStdString(Artefact("launcher-MSG-1103.png").string());
          saved = dialog.grab().save(picture);
          std::cout << "Screenshot of message 103 from the launcher: " << picture.toStdString() << std::endl;
        });
    ASSERT_EQ(shown.size(), 1U) << c.name;
    EXPECT_EQ(shown[0].caption, "MSG - 1103") << c.name;
    // The text keeps its <#1> mark; the path it refers to stands in a label of its own, checked
    // next.
    EXPECT_EQ(shown[0].message, "Trazeni program nije instaliran <#1>") << c.name;
    EXPECT_EQ(shown[0].parameter.toStdString(), c.parameter) << c.name;
    EXPECT_TRUE(shown[0].warning) << c.name;
    EXPECT_TRUE(shown[0].okOnly) << c.name;
    EXPECT_TRUE(Window().isVisible()) << c.name;
  }
  EXPECT_TRUE(saved);
}

// An entry must be a bare file name. Anything with a path in it is refused, even where it would
// lead to an existing program.
TEST_F(StarterWindowTest, ANameLeadingOutOfTheRunFolderIsRefusedWithMessage103) {
  // STARTER.INI is the group's: a member's program elsewhere in the tree
  // must not be started as the operator.
  const std::string evil = install_.Path("Appl/evil");
  LauncherInstall::WriteFile(evil, "#!/bin/sh\ntouch '" + evil + ".ran'\n");
  std::filesystem::permissions(evil, std::filesystem::perms::owner_all);
  // Present and executable, so the refusal of ./Brovinta below can only come from the way the name
  // is written.
  install_.AddProgram("Brovinta");
  LauncherInstall::WriteFile(install_.IniPath(), "[Programs]\nProgram1=../Appl/evil\nProgram2=" + evil +
                                                     "\nProgram3=..\nProgram4=./Brovinta\n");
  // The message shows the Run folder, a slash and the entry exactly as configured, without
  // resolving it. A full path therefore appears behind the Run folder with two slashes between
  // them.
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
  // Besides the messages, nothing may have run: no process id was recorded and neither program
  // left its marker.
  EXPECT_FALSE(Window().LastStartedProcess().has_value());
  EXPECT_FALSE(std::filesystem::exists(evil + ".ran"));
  EXPECT_FALSE(std::filesystem::exists(install_.Marker("Brovinta")));
}

// The default name, a Windows name and a click must all lead to the same program, started without
// arguments in the Run folder.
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
    // A marker left by the previous case would satisfy the wait below at once, even if nothing had
    // been started.
    std::filesystem::remove(install_.Marker("Brovinta"));
    // The old window goes before its file is removed, so the next window reads the settings of
    // this case.
    window_.reset();
    std::filesystem::remove(install_.IniPath());
    // With an empty name no file is written, and the launcher creates one with its defaults.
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

// Presses five buttons in one go: one start, three failures and one empty entry. The failures open
// messages, which MessagesDuring() closes so that the next key gets through.
TEST_F(StarterWindowTest, EveryStartAndEveryFailedStartIsALogLine) {
  install_.AddProgram("Brovinta");
  LauncherInstall::WriteFile(install_.RunDir() + "/Uputstvo.txt", "not a program\n");
  LauncherInstall::WriteFile(install_.IniPath(), "[Programs]\nProgram6=Uputstvo.txt\nProgram7=../Appl/x\n");
  MessagesDuring([&] {
    Type(Qt::Key_1);
    Type(Qt::Key_2);
    Type(Qt::Key_6);
    Type(Qt::Key_7);
    Type(Qt::Key_4);  // an empty entry: nothing to start, nothing to say
  });
  ASSERT_TRUE(LauncherInstall::WaitForFile(install_.Marker("Brovinta")));
  EXPECT_EQ(Window().LogPath(), install_.Root() + "/Logs/Pokretalnik_log.txt");
  std::vector<std::string> lines;
  std::istringstream log(LauncherInstall::ReadFile(Window().LogPath()));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // Exactly four lines for five keys, because the empty button 4 leaves none.
  ASSERT_EQ(lines.size(), 4u) << LauncherInstall::ReadFile(Window().LogPath());
  const std::string run = install_.RunDir();
  // Regular expressions in the order of the keys. The brackets around the process id are escaped,
  // as they are literal text in the log.
  const std::string expected[] = {
      "Dugme 1: " + run + "/Brovinta pokrenut \\(pid \\d+\\)",
      "Dugme 2: " + run + "/Tesorina nije pokrenut: No such file or directory",
      "Dugme 6: " + run + "/Uputstvo.txt nije pokrenut: Permission denied",
      "Dugme 7: " + run + "/../Appl/x nije pokrenut: ime ne sme da vodi van foldera Run",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // regex_match() must cover the whole line, so the time stamp in front and the end of the text
    // are checked as well.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d " + expected[i])))
        << lines[i];
  }
}

// A title too wide for its panel is shortened for display, but the full text stays available as a
// tooltip.
TEST_F(StarterWindowTest, ALongTitleIsCutAtItsEnd) {
  LauncherInstall::WriteFile(install_.IniPath(),
                             "[Titles]\nTitle2=Kasa prodavnice na Trgu oslobođenja broj 12\nTitle3=Kratko\n");
  const QLabel* panel = Window().Panel(2);
  EXPECT_TRUE(panel->text().startsWith("2. Kasa prodavnice")) << panel->text().toStdString();
  // The character is the single ellipsis, not three dots.
  EXPECT_TRUE(panel->text().endsWith(QChar(0x2026))) << panel->text().toStdString();
  // Measured with the panel's own font, so the shortened text has to fit the drawn width and not a
  // number of letters.
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
  EXPECT_EQ(panel->toolTip(), QString::fromUtf8("2. Kasa prodavnice na Trgu oslobođenja broj 12"));
  EXPECT_EQ(Window().Panel(3)->text(), "3. Kratko");
  // A title that fits is shown in full and gets no tooltip.
  EXPECT_TRUE(Window().Panel(3)->toolTip().isEmpty());
  const QString picture = QString::fromStdString(Artefact("launcher-long-title.png").string());
  EXPECT_TRUE(Window().grab().save(picture));
  std::cout << "Screenshot of a long title: " << picture.toStdString() << std::endl;
}

// The window must not keep the Run folder it saw when it was created; the settings are read again
// at each start of a program.
TEST_F(StarterWindowTest, RunFolderIsTakenFromTheMachineSettingsAtEachStart) {
  TFormMainStarter& window = Window();
  // Its constructor points KALVENTO_LOCK_DIR at its own folder, which is why the variable is set
  // back to the first installation below.
  LauncherInstall other;  // another installation root, set after the launcher started
  other.AddProgram("Brovinta");
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + other.Root() + "\n");
  ::setenv("KALVENTO_LOCK_DIR", install_.LockDir().c_str(), 1);
  const auto shown = MessagesDuring([&] { window.LaunchProgram(1); });
  EXPECT_TRUE(shown.empty());
  // The marker lies in the second installation; the first has no Brovinta, so using the old folder
  // would have given a message instead.
  EXPECT_TRUE(LauncherInstall::WaitForFile(other.Marker("Brovinta")));
}

// Besides the inputs that close the window, the table holds some that must not, among them a click
// on panel 11, which looks like a button but is not one.
TEST_F(StarterWindowTest, EscZeroAndTheTenthPanelCloseOtherKeysDoNot) {
  const struct {
    const char* name;
    Input press;
    bool closes;
  } cases[] = {
      {"Esc", Key(Qt::Key_Escape), true},         {"0", Key(Qt::Key_0), true},          {"Panel10", PanelNo(10), true},
      {"a letter", Key(Qt::Key_K), false},        {"Space", Key(Qt::Key_Space), false}, {"F1", Key(Qt::Key_F1), false},
      {"the red name plate", PanelNo(11), false},
  };
  for (const auto& c : cases) {
    // The case before may have closed the window, so each one starts with a new visible one.
    window_.reset();
    Window();
    const auto shown = MessagesDuring([&] { Press(c.press); });
    EXPECT_TRUE(shown.empty()) << c.name;
    EXPECT_EQ(!Window().isVisible(), c.closes) << c.name;
  }
}

// While a key is held down the system sends further press events marked as repeats. These must not
// start the program again.
TEST_F(StarterWindowTest, HeldKeyStartsTheProgramOnlyOnce) {
  install_.AddProgram("Brovinta");
  TFormMainStarter& window = Window();
  // The last argument marks the event as a repeat. It is built by hand because keyClick() sends an
  // ordinary press and release.
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1", true);
  QApplication::sendEvent(&window, &repeated);
  EXPECT_FALSE(window.LastStartedProcess().has_value());
}

// Runs the real launcher as a second process while this window plays the first one. The second
// must ask this window to come forward and then end without output and with status 0.
TEST_F(StarterWindowTest, SecondStartBringsThisWindowToTheFrontAndEndsAtOnce) {
  // Held by the test in place of a running launcher; the second process recognises by it that it
  // is not the first.
  NamedMutex started(TFormMainStarter::kStartedMutexName);
  ASSERT_TRUE(started.Owned());
  TFormMainStarter& window = Window();
  // Minimised first, so that coming to the front is a visible change.
  window.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(window.isMinimized());
  int broughtToFront = 0;
  QObject::connect(&window, &TFormMainStarter::BroughtToFront, [&] { ++broughtToFront; });

  QProcess second;
  second.start(KALVENTO_POKRETALNIK, {});
  ASSERT_TRUE(second.waitForStarted());
  QEventLoop loop;  // the window must answer while the second start waits
  // A local event loop instead of a blocking wait: this thread also has to serve the window that
  // the second process is calling.
  QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
  // Ends the loop after 20 seconds if the second process hangs; the state check below then fails.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  // If the process has already ended, its signal will not come again, and the loop would wait for
  // the whole time limit.
  if (second.state() != QProcess::NotRunning) loop.exec();
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.readAllStandardOutput(), "");
  EXPECT_EQ(second.readAllStandardError(), "");
  QApplication::processEvents();
  // Exactly one request may arrive from one second start.
  EXPECT_EQ(broughtToFront, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace kalvento
