/*
 * Shows the real message window under a live QApplication and checks its size, text, modality,
 * lock and ways of closing. ShowAndClose arms a zero-delay timer and then makes the show call,
 * which runs the window's event loop. The timer fires inside that loop, copies the window's state
 * into a Seen and closes the window, so the call returns and the test can assert on the copy. The
 * fixture gives each test its own lock folder through KALVENTO_LOCK_DIR.
 */
#include "P00_yellowmsg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iostream>

#include "NamedMutex.h"
#include "P00_msg.h"

namespace kalvento {
namespace {

// QApplication keeps references to argc and argv, so they are static and outlive it. The object is
// created on first use, shared by the tests, and not destroyed at exit.
QApplication& App() {
  static int argc = 1;
  static char name[] = "yellowmsg-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// What the window looked like while it was up.
struct Seen {
  QString caption;
  QString text;
  QRect label, groupBox, button;
  QSize client;
  bool modal = false;
  bool lockHeld = false;
  QColor background;
};

class YellowMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed.
    App();
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-yellow-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the writable buffer. The returned
    // pointer leads into that buffer, and lockDir_ copies the text before the buffer goes away.
    lockDir_ = ::mkdtemp(pattern.data());
    ::setenv("KALVENTO_LOCK_DIR", lockDir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KALVENTO_LOCK_DIR");
    std::filesystem::remove_all(lockDir_);
  }

  // Shows a message through `show`; while the window is up, records it, runs
  // `whileShown` and closes it with `close`.
  Seen ShowAndClose(TFormYellowMsg& window, const std::function<void()>& show,
                    const std::function<void(TFormYellowMsg&)>& close,
                    const std::function<void(TFormYellowMsg&)>& whileShown = {}) {
    Seen seen;
    bool wasShown = false;
    // The captures by reference hold because the timer fires while show() is still on the stack.
    QTimer::singleShot(0, &window, [&] {
      wasShown = window.isVisible();
      seen.caption = window.windowTitle();
      seen.text = window.LabelMsg->text();
      seen.label = window.LabelMsg->geometry();
      seen.groupBox = window.GroupBox1->geometry();
      seen.button = window.Button1->geometry();
      seen.client = window.size();
      seen.modal = window.isModal();
      seen.lockHeld = NamedMutex::Exists(TFormYellowMsg::kLockName);
      seen.background = window.palette().color(QPalette::Window);
      // Runs before close, since a screenshot needs the window still up.
      if (whileShown) whileShown(window);
      close(window);
    });
    show();
    // Fails if show() returned without running an event loop, as the timer would not have fired by
    // then.
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(window.isVisible());
    return seen;
  }

  static void PressKey(TFormYellowMsg& window, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString());
    // sendEvent delivers directly to the button before returning, so the result does not depend on
    // which widget has the focus.
    QApplication::sendEvent(window.Button1, &press);
  }

  std::string lockDir_;
};

TEST_F(YellowMsgTest, OneLineTextGetsAWideLabelAndTheButtonCentredBelow) {
  TFormYellowMsg window;
  const Seen seen = ShowAndClose(
      window, [&] { window.ShowImportant("MSG - 9999", "Greska!"); }, [](TFormYellowMsg& w) { w.Button1->click(); });
  EXPECT_EQ(seen.caption, "MSG - 9999");
  EXPECT_EQ(seen.text, "Greska!");
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.label.topLeft(), QPoint(16, 24));
  EXPECT_EQ(seen.label.width(), 260);
  // The box leaves 16 on both sides of the label (16 + 260 + 16 = 292) and 24 above and below it.
  EXPECT_EQ(seen.groupBox, QRect(0, 0, 292, seen.label.height() + 48));
  EXPECT_EQ(seen.client, QSize(292, seen.groupBox.height() + 30 + 32));
  // Centred: (292 - 100) / 2 = 96. With a label 17 high the box is 65, the button starts at 81 and
  // the window is 65 + 62 = 127 high.
  EXPECT_EQ(seen.button, QRect(96, seen.groupBox.height() + 16, 100, 30));
  EXPECT_EQ(seen.background, QApplication::palette().color(QPalette::ToolTipBase));
}

TEST_F(YellowMsgTest, PaperMessageSizesToItsTextHoldsTheLockAndIsSavedAsAPicture) {
  Msg catalogue;
  TFormYellowMsg window;
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / "yellowmsg-MSG-1003.png";
  std::filesystem::create_directories(picture.parent_path());
  const Seen seen = ShowAndClose(
      window, [&] { window.PromptPaper("MSG - 1003", catalogue.GetMsg(3)); },
      [](TFormYellowMsg& w) { w.Button1->click(); },
      [&](TFormYellowMsg& w) { ASSERT_TRUE(w.grab().save(QString::fromStdString(picture.string()))); });
  std::cout << "Screenshot of message 3: " << picture.string() << std::endl;

  EXPECT_EQ(seen.caption, "MSG - 1003");
  EXPECT_TRUE(seen.text.startsWith("Nestalo je papira na BON-u ili JOURNAL-u!\n\nPreporuka:"));
  EXPECT_GE(seen.label.width(), 230);
  EXPECT_GT(seen.label.height(), 10 * QFontMetrics(window.LabelMsg->font()).lineSpacing());
  EXPECT_EQ(seen.client.width(), seen.label.width() + 32);
  EXPECT_EQ(seen.button.left(), (seen.client.width() - 100) / 2);
  EXPECT_TRUE(seen.lockHeld);
  // The lock lives only as long as the window is up; PromptPaper has returned here.
  EXPECT_FALSE(NamedMutex::Exists(TFormYellowMsg::kLockName));
}

// The message of a close whose books differ tells where the differences are
// and how the operator acknowledges them; the window holds all of it.
TEST_F(YellowMsgTest, BooksDifferMessageHoldsTheDayAndHowToAcknowledgeIt) {
  Msg catalogue;
  TFormYellowMsg window;
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / "yellowmsg-MSG-1063.png";
  std::filesystem::create_directories(picture.parent_path());
  const std::string text =
      catalogue.GetMsg(63) +
      "\n\nDan 000041: UKUPNO: stampac 57.00, baza 50.00 (7.00). PDV0: stampac 57.00, baza 50.00 (7.00).";
  const Seen seen = ShowAndClose(
      window, [&] { window.ShowImportant("MSG - 1063", text); }, [](TFormYellowMsg& w) { w.Button1->click(); },
      [&](TFormYellowMsg& w) { ASSERT_TRUE(w.grab().save(QString::fromStdString(picture.string()))); });
  EXPECT_EQ(seen.text.toStdString(), text);
  EXPECT_NE(text.find("F. Slobodna komanda 310"), std::string::npos);
  EXPECT_GE(seen.label.height(), 9 * QFontMetrics(window.LabelMsg->font()).lineSpacing());
  EXPECT_GT(seen.groupBox.height(), seen.label.bottom());
}

TEST_F(YellowMsgTest, AnyKeyClosesTheWindowAndItIsReused) {
  TFormYellowMsg window;
  // One window object serves all four rounds, so each round also proves that the previous close
  // left it fit to be shown again.
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_A, Qt::Key_Escape, Qt::Key_Return}) {
    const Seen seen = ShowAndClose(
        window, [&] { window.Inform("MSG - 1002", "Kabl DISPLAY-ja za kupca verovatno u prekidu!"); },
        [key](TFormYellowMsg& w) { PressKey(w, key); });
    EXPECT_EQ(seen.caption, "MSG - 1002") << key;
    EXPECT_TRUE(seen.lockHeld) << key;
    EXPECT_FALSE(NamedMutex::Exists(TFormYellowMsg::kLockName)) << key;
  }
}

TEST_F(YellowMsgTest, TextIsShownAsWrittenNeverAsMarkup) {
  TFormYellowMsg window;
  const Seen seen = ShowAndClose(
      window, [&] { window.ShowImportant("MSG - 9999", "<b>Komanda 56</b>"); }, [](TFormYellowMsg& w) { w.close(); });
  EXPECT_EQ(seen.text, "<b>Komanda 56</b>");
  // QLabel::text() returns the string as it was set in either format, so only this check shows
  // that the tags are not rendered.
  EXPECT_EQ(window.LabelMsg->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace kalvento
