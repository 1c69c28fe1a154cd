// The menu window offscreen: its panels, its keys, the link log, and what
// happens when the link is not there or lost the printer.
#include "Mainlinkmenu.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <set>

#include "MenuError.h"
#include "MenuPanel.h"
#include "MenuTestSupport.h"

namespace kalvento::test {
namespace {

// Takes the desktop's "open" of file URLs, so no viewer starts.
class OpenedFiles final : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by its name, so Open has to be a slot of a class with Q_OBJECT. For that
  // reason the .moc file is included at the end of this source.
  OpenedFiles() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  // QDesktopServices keeps a pointer to this object. Left registered, it would be called after its
  // end by the next test that opens a file.
  ~OpenedFiles() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<QString> paths;

 public slots:
  void Open(const QUrl& url) { paths.push_back(url.toLocalFile()); }
};

// Gives each test an installation with the link's lock held, a watcher that notes the dialogs and
// messages opened, and a clock that stands still. A test changes watcher_.onDialog when it wants
// to do more than close the dialog.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    TestApp();
    // The menu's constructor throws when the link is not running, so the lock has to be held
    // before a test creates a TFormMainLinkMenu.
    shop_.HoldLinkLock();
    // The dialog closes at once unless a test says otherwise.
    watcher_.onDialog = [](TFormSendCmd& dialog) { QTimer::singleShot(0, &dialog, &QDialog::reject); };
  }

  MenuInstallation shop_;
  ModalWatcher watcher_;
  FixedClock clock_{LocalTime{2009, 3, 5, 10, 30, 0, 0}};
};

TEST_F(MainWindowTest, TwentyEightPanelsInThreeColumnsTitlesAndLabel) {
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  EXPECT_EQ(menu.windowTitle(), "Kalvento - LINK_MENU v7.4.40");
  EXPECT_EQ(menu.size(), QSize(1024, 768));
  // Stops the test here on a wrong count, before the checks of the single panels.
  ASSERT_EQ(menu.Panels().size(), 28u);
  std::set<QChar> keys;
  for (const MenuPanel* panel : menu.Panels()) {
    const QRect box = panel->geometry();
    EXPECT_EQ(box.size(), QSize(300, 55)) << panel->text().toStdString();
    // With a width of 300 the columns end at 332, 658 and 985, so they fit beside each other and
    // within the 1024 of the window.
    EXPECT_TRUE(box.left() == 32 || box.left() == 358 || box.left() == 685) << panel->text().toStdString();
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(box)) << panel->text().toStdString();
    EXPECT_EQ(panel->text().at(1), '.') << panel->text().toStdString();
    // A panel's key is the first letter of its text. A set of 28 different ones out of 28 panels
    // means that no key is given twice.
    keys.insert(panel->text().at(0));
    for (const MenuPanel* other : menu.Panels()) {
      if (other == panel) continue;
      EXPECT_FALSE(box.intersects(other->geometry())) << panel->text().toStdString();
    }
  }
  EXPECT_EQ(keys.size(), 28u);
  EXPECT_EQ(menu.PanelFor('8')->text(), "8.  Vrati promet za period");
  EXPECT_EQ(menu.PanelFor('R')->text(), "R. Uđi u sistem PDV (G,Đ,E)");
  // A panel can have a key and no title; its text is then just the key, the dot and a space.
  EXPECT_EQ(menu.PanelFor('H')->text(), "H. ");
  EXPECT_EQ(menu.TitlePanel->text(), "Brovinta menu");
  EXPECT_EQ(menu.CompanyPanel->text(), "Kalvento Retail Solutions");
  EXPECT_EQ(menu.VersionLabel->text(), "RS v7.4");
  // Leaves a picture of the window among the test artifacts for a look by eye. The test checks
  // that it was saved, not what it shows.
  EXPECT_TRUE(menu.grab().save(QString::fromStdString(ArtifactPath("menu-main-window.png"))));
}

TEST_F(MainWindowTest, KeysOpenTheirActionInAnyLetterCaseAndOthersDoNothing) {
  struct Case {
    const char* name;
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    char opens;  // the dialog's key; 0: no dialog
  };
  // Digits, the keypad and letters with or without Shift lead to the same action. The rows with 0
  // are keys that must be ignored, whether their panel has no action, as with 9 and G, or the key
  // names no action at all, as with F1.
  const Case cases[] = {
      {"1", Qt::Key_1, "1", Qt::NoModifier, '1'},         {"5", Qt::Key_5, "5", Qt::NoModifier, '5'},
      {"8", Qt::Key_8, "8", Qt::NoModifier, '8'},         {"keypad 3", Qt::Key_3, "3", Qt::KeypadModifier, '3'},
      {"9", Qt::Key_9, "9", Qt::NoModifier, 0},           {"0", Qt::Key_0, "0", Qt::NoModifier, 0},
      {"a", Qt::Key_A, "a", Qt::NoModifier, 'A'},         {"B", Qt::Key_B, "B", Qt::ShiftModifier, 'B'},
      {"f", Qt::Key_F, "f", Qt::NoModifier, 'F'},         {"k", Qt::Key_K, "k", Qt::NoModifier, 'K'},
      {"L", Qt::Key_L, "L", Qt::ShiftModifier, 'L'},      {"m", Qt::Key_M, "m", Qt::NoModifier, 'M'},
      {"s", Qt::Key_S, "s", Qt::NoModifier, 'S'},         {"g", Qt::Key_G, "g", Qt::NoModifier, 0},
      {"h", Qt::Key_H, "h", Qt::NoModifier, 0},           {"i", Qt::Key_I, "i", Qt::NoModifier, 0},
      {"n", Qt::Key_N, "n", Qt::NoModifier, 0},           {"t", Qt::Key_T, "t", Qt::NoModifier, 0},
      {"q", Qt::Key_Q, "q", Qt::NoModifier, 0},           {"F1", Qt::Key_F1, "", Qt::NoModifier, 0},
      {"Enter", Qt::Key_Return, "\r", Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    TFormMainLinkMenu menu(shop_.Machine(), clock_);
    menu.show();
    // The watcher is shared by all rows, so its dialogs are emptied for each one. Messages are not
    // emptied, so a message from any row fails the rows after it as well.
    watcher_.dialogs.clear();
    // Text and modifiers are given explicitly, so small letters, capitals and the keypad can be
    // told apart.
    QTest::sendKeyEvent(QTest::Click, &menu, c.key, c.text, c.modifiers);
    if (c.opens == 0) {
      EXPECT_TRUE(watcher_.dialogs.empty()) << c.name;
    } else {
      ASSERT_EQ(watcher_.dialogs.size(), 1u) << c.name;
      EXPECT_EQ(watcher_.dialogs[0].first, c.opens) << c.name;
      // The dialog takes its title from the panel, so both have to show the same text.
      EXPECT_EQ(watcher_.dialogs[0].second, menu.PanelFor(c.opens)->text()) << c.name;
    }
    EXPECT_TRUE(menu.isVisible()) << c.name;
    EXPECT_TRUE(watcher_.messages.empty()) << c.name;
  }
  // All dialogs were closed without sending, so no command file may have been written.
  EXPECT_EQ(Listing(shop_.InboundDir()), std::vector<std::string>{});
}

TEST_F(MainWindowTest, UnderASerbianCyrillicLayoutTheLetterKeysStillWork) {
  // What X11 gives under `setxkbmap rs`: the key code of the physical key,
  // the Cyrillic key and letter it types there.
  struct Case {
    const char* name;
    quint32 keyCode;  // evdev + 8
    int qtKey;
    QString text;
    char opens;  // 0: nothing; 'X': the menu closes
  };
  // The Qt keys here are Cyrillic code points, so they match no Latin key and the menu has to go
  // by the key code. For A that is evdev 30 + 8 = 38, for X 45 + 8 = 53.
  const Case cases[] = {
      {"A types а", 38, 0x0410, QString::fromUtf8("а"), 'A'},
      {"J types ј", 44, 0x0408, QString::fromUtf8("ј"), 'J'},
      {"K types к", 45, 0x041A, QString::fromUtf8("к"), 'K'},
      {"M types м", 58, 0x041C, QString::fromUtf8("м"), 'M'},
      {"S types с", 39, 0x0421, QString::fromUtf8("с"), 'S'},
      {"G types г: no action", 42, 0x0413, QString::fromUtf8("г"), 0},
      {"Q types љ: no action", 24, 0x0409, QString::fromUtf8("љ"), 0},
      {"X types џ: closes", 53, 0x040F, QString::fromUtf8("џ"), 'X'},
  };
  for (const Case& c : cases) {
    TFormMainLinkMenu menu(shop_.Machine(), clock_);
    menu.show();
    watcher_.dialogs.clear();
    // Built by hand because the event must carry the native key code, which the QTest key helpers
    // used elsewhere here do not take as an argument.
    QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.keyCode, 0, 0, c.text);
    QApplication::sendEvent(&menu, &press);
    // X has no dialog to look for: the window itself must be gone, and the dialog checks below do
    // not apply.
    if (c.opens == 'X') {
      EXPECT_FALSE(menu.isVisible()) << c.name;
      continue;
    }
    EXPECT_TRUE(menu.isVisible()) << c.name;
    if (c.opens == 0) {
      EXPECT_TRUE(watcher_.dialogs.empty()) << c.name;
    } else {
      ASSERT_EQ(watcher_.dialogs.size(), 1u) << c.name;
      EXPECT_EQ(watcher_.dialogs[0].first, c.opens) << c.name;
    }
  }
  // A Latin layout that moves letters (AZERTY's A is where Q is) follows the
  // layout, as the key names say.
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  watcher_.dialogs.clear();
  // Code 24 is the place of Q, which opens nothing in the table above. That A opens here shows
  // that a Latin Qt key goes before the key code, which serves for letters of another script.
  QKeyEvent azertyA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 0, 0, "a");
  QApplication::sendEvent(&menu, &azertyA);
  ASSERT_EQ(watcher_.dialogs.size(), 1u);
  EXPECT_EQ(watcher_.dialogs[0].first, 'A');
}

TEST_F(MainWindowTest, XAndEscapeCloseTheMenu) {
  struct Case {
    Qt::Key key;
    QString text;
  };
  // Escape sends its control character as text, so it has to be recognised by its key and not by a
  // letter.
  for (const Case& c : {Case{Qt::Key_X, "x"}, Case{Qt::Key_X, "X"}, Case{Qt::Key_Escape, "\x1b"}}) {
    TFormMainLinkMenu menu(shop_.Machine(), clock_);
    menu.show();
    QTest::sendKeyEvent(QTest::Click, &menu, c.key, c.text, Qt::NoModifier);
    EXPECT_FALSE(menu.isVisible()) << c.text.toStdString();
  }
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  // The panel has to close the window just as its key does.
  QTest::mouseClick(menu.PanelFor('X'), Qt::LeftButton);
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(MainWindowTest, PanelClicksOpenTheirActionAndThePanelsWithoutOneDoNothing) {
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  // These six panels are drawn like the others but have no action; a click on them must open
  // neither a dialog nor a message window that would stop the test.
  for (const char key : {'9', 'G', 'H', 'I', 'N', 'T'}) QTest::mouseClick(menu.PanelFor(key), Qt::LeftButton);
  EXPECT_TRUE(watcher_.dialogs.empty());
  for (const char key : {'2', '7', 'C', 'P'}) QTest::mouseClick(menu.PanelFor(key), Qt::LeftButton);
  const std::vector<std::pair<char, QString>> opened = {{'2', "2. Dnevni izveštaj - Z"},
                                                        {'7', "7. Sačuvaj artikle u file"},
                                                        {'C', "C. Pređi na letnje vreme"},
                                                        {'P', "P. Promene poreza u periodu"}};
  // Compares the whole list, so the order of the clicks, the key of each dialog and its title are
  // checked together, and an extra dialog would be noticed.
  EXPECT_EQ(watcher_.dialogs, opened);
  // The right button is not a click.
  QTest::mouseClick(menu.PanelFor('1'), Qt::RightButton);
  // Still the four from before: the right button on panel 1 added none.
  EXPECT_EQ(watcher_.dialogs.size(), 4u);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(Listing(shop_.InboundDir()), std::vector<std::string>{});
}

TEST_F(MainWindowTest, ConfirmingAnActionFromTheMenuSendsIt) {
  ScriptedLink link(shop_);
  // Replaces the closing at once: types the amount, sends with F10 and then leaves with Escape,
  // because the dialog stays open after a command that went well.
  watcher_.onDialog = [](TFormSendCmd& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] {
      QTest::keyClicks(dialog.AmountField.data(), "2500");
      QTest::keyClick(&dialog, Qt::Key_F10);
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
  };
  // FastTimings shortens the waits for the link's answer, so the test does not take as long as a
  // real menu would.
  TFormMainLinkMenu menu(shop_.Machine(), clock_, FastTimings());
  menu.show();
  // Returns after the dialog has been closed again, so the command can be checked right below
  // without any waiting.
  QTest::keyClick(&menu, Qt::Key_A);
  ASSERT_EQ(link.seen.size(), 1u);
  // Key A sends command 50 with the typed amount as its parameter. The digits need no quotes.
  EXPECT_EQ(link.seen[0].bytes, "50,2500\r\n");
  EXPECT_TRUE(watcher_.messages.empty());
  EXPECT_TRUE(menu.isVisible());
  EXPECT_FALSE(menu.SendCmd().isVisible());
}

TEST_F(MainWindowTest, ALostPrinterEndsTheMenuAfterTheWait) {
  // Answers whatever command comes with a Comm.err, the file that tells of a lost printer and
  // belongs to no single command.
  ScriptedLink link(shop_, [](const SeenCommand&) {
    return ScriptedAnswer::CommErr("Komanda 69 - Stampa preseka stanja 2\nError 3");
  });
  watcher_.onDialog = [](TFormSendCmd& dialog) {
    // No Escape is sent here: after a lost printer the dialog has to close by itself, and the menu
    // with it.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_F10); });
  };
  TFormMainLinkMenu menu(shop_.Machine(), clock_, FastTimings());
  menu.show();
  QTest::keyClick(&menu, Qt::Key_1);
  // A lost printer is not told at the first sight of the answer; the menu goes through all 15
  // tries first.
  EXPECT_EQ(menu.SendCmd().LastWaitTries(), 15);
  ASSERT_EQ(watcher_.messages.size(), 1u);
  EXPECT_EQ(watcher_.messages[0].text, "Komanda 69 - Stampa preseka stanja 2\nError 3");
  EXPECT_FALSE(menu.SendCmd().isVisible());
  EXPECT_FALSE(menu.isVisible());
  // The Comm.err was taken and deleted, so a menu started later does not meet it again.
  EXPECT_EQ(Listing(shop_.AnswerDir()), std::vector<std::string>{});
}

TEST_F(MainWindowTest, WithTheLinkStoppedAnActionIsRefusedAndTheMenuStaysOpen) {
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  // Released after the menu has started, which shows that the lock is looked at for each action
  // and not just at start.
  shop_.ReleaseLinkLock();
  QTest::keyClick(&menu, Qt::Key_2);
  QTest::mouseClick(menu.PanelFor('M'), Qt::LeftButton);
  // One message for the key and one for the click: both ways pass the same check before a dialog
  // is opened.
  ASSERT_EQ(watcher_.messages.size(), 2u);
  for (const SeenMessage& message : watcher_.messages) {
    EXPECT_EQ(message.text, "Link NIJE startovan!");
    EXPECT_TRUE(message.error);
  }
  EXPECT_TRUE(watcher_.dialogs.empty());
  EXPECT_TRUE(menu.isVisible());
  // The link is back: the menu works again.
  shop_.HoldLinkLock();
  QTest::keyClick(&menu, Qt::Key_2);
  // Exactly one dialog: the two refused actions were not put aside to open later.
  EXPECT_EQ(watcher_.dialogs.size(), 1u);
}

TEST_F(MainWindowTest, TheMenuDoesNotStartWithoutTheLinkOrWithoutAnInstallationRoot) {
  shop_.ReleaseLinkLock();
  try {
    TFormMainLinkMenu menu(shop_.Machine(), clock_);
    // Reached when the constructor does not throw.
    FAIL() << "started";
  } catch (const MenuError& error) {
    EXPECT_EQ(std::string(error.what()), "Link NIJE startovan!");
  }
  // The lock is held again so that the second refusal can come from the settings alone.
  shop_.HoldLinkLock();
  // The key is there but its value is empty, and that counts the same as no key.
  shop_.SetMachine("[Kalvento]\nLocal_Install_Dir=\n");
  try {
    TFormMainLinkMenu menu(shop_.Machine(), clock_);
    FAIL() << "started";
  } catch (const MenuError& error) {
    EXPECT_EQ(std::string(error.what()), "Nema kljuceva u registry-ju!");
  }
}

TEST_F(MainWindowTest, EOpensTheLinkLogWithTheDesktopsViewer) {
  // Must exist before the first E, otherwise the desktop's own viewer would be started.
  OpenedFiles opened;
  TFormMainLinkMenu menu(shop_.Machine(), clock_);
  menu.show();
  const std::string log = shop_.Root() + "/Logs/LINK_log.txt";

  // There is no log yet: the path is told in a message and nothing is handed to the desktop.
  QTest::keyClick(&menu, Qt::Key_E);
  ASSERT_EQ(watcher_.messages.size(), 1u);
  EXPECT_EQ(watcher_.messages[0].text.toStdString(), "Ne postoji file: " + log);
  EXPECT_TRUE(opened.paths.empty());

  WriteFile(log, "2009-03-05 10:00:00 Start\r\n");
  QTest::keyClick(&menu, Qt::Key_E);
  QTest::mouseClick(menu.PanelFor('E'), Qt::LeftButton);
  // The same path twice, once for the key and once for the click on the panel.
  EXPECT_EQ(opened.paths, (std::vector<QString>{QString::fromStdString(log), QString::fromStdString(log)}));

  // The settings are read again for the log, as the registry is.
  shop_.SetMachine("[Kalvento]\n");
  QTest::keyClick(&menu, Qt::Key_E);
  // The second message of this test, after the one about the log file. The same menu object gives
  // it, so the settings it started with are not kept for the log.
  ASSERT_EQ(watcher_.messages.size(), 2u);
  EXPECT_EQ(watcher_.messages[1].text, "Nema kljuceva u registry-ju!");
  EXPECT_TRUE(watcher_.dialogs.empty());
  EXPECT_TRUE(menu.isVisible());
}

}  // namespace
}  // namespace kalvento::test

#include "MainWindowTest.moc"
