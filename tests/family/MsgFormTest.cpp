// The check tool's message window: its layout arithmetic as a table, and the
// real window shown modally (caption, lock, layout, closing, picture).
#include "P00_msgform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iostream>

#include "MessageLayout.h"
#include "NamedMutex.h"

namespace kalvento {
namespace {

// Static storage, because QApplication refers to argc and argv for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "msgform-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST(MsgFormLayoutTest, TheWindowFollowsTheLabel) {
  const struct {
    const char* name;
    // The label's natural size, before the minimum of 200 x 100 is applied to each direction
    // separately.
    int labelWidth, labelHeight;
    // Rectangles are left, top, width, height; the last two numbers are the client width and
    // height. For the 412 x 221 label the box is 48 larger each way, 460 x 269, the button's left
    // edge is 16 + (460 - 80) / 2 = 206, its top 269 + 32 = 301, and the client area 500 x 373.
    MessageLayout expected;
  } cases[] = {
      // label, group box, button, client area
      {"a short text is widened and heightened",
       50,
       15,
       {{24, 24, 200, 100}, {16, 16, 248, 148}, {100, 180, 80, 30}, 288, 252}},
      {"exactly the least size", 200, 100, {{24, 24, 200, 100}, {16, 16, 248, 148}, {100, 180, 80, 30}, 288, 252}},
      {"one pixel short each way", 199, 99, {{24, 24, 200, 100}, {16, 16, 248, 148}, {100, 180, 80, 30}, 288, 252}},
      {"a wide text keeps its size; the odd half rounds down",
       301,
       130,
       {{24, 24, 301, 130}, {16, 16, 349, 178}, {150, 210, 80, 30}, 389, 282}},
      {"the paper prompt", 412, 221, {{24, 24, 412, 221}, {16, 16, 460, 269}, {206, 301, 80, 30}, 500, 373}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the 301 wide label the box is 349 wide; (349 - 80) / 2 is 134 in whole numbers, so the
    // button starts at 150.
    const MessageLayout at = LayOutMessage(TFormMsg::kLayout, c.labelWidth, c.labelHeight);
    EXPECT_EQ(at.label, c.expected.label);
    EXPECT_EQ(at.groupBox, c.expected.groupBox);
    EXPECT_EQ(at.button, c.expected.button);
    EXPECT_EQ(at.clientWidth, c.expected.clientWidth);
    EXPECT_EQ(at.clientHeight, c.expected.clientHeight);
    // The same figures as the window's own rules put them.
    EXPECT_EQ(at.clientWidth, at.groupBox.width + 40);
    // 32 is the box's top of 16 plus a gap of 16: with the least box, 148 + 32 = 180.
    EXPECT_EQ(at.button.top, at.groupBox.height + 32);
    // Bottom() is top plus height, one more than QRect::bottom() would give: 180 + 30 + 42 = 252.
    EXPECT_EQ(at.clientHeight, at.button.Bottom() + 42);
  }
}

class MsgFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // mkdtemp overwrites the six X's in place, so the pattern needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-msgform-XXXXXX").string();
    lockDir_ = ::mkdtemp(pattern.data());
    ::setenv("KALVENTO_LOCK_DIR", lockDir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KALVENTO_LOCK_DIR");
    // Windows are locals of the test bodies and are gone by now, so nothing in the folder is still
    // in use.
    std::filesystem::remove_all(lockDir_);
  }

  // Shows `text`; while the window is up runs `whileShown`, then `close`.
  void ShowAndClose(TFormMsg& window, const std::string& text, const std::function<void(TFormMsg&)>& whileShown,
                    const std::function<void(TFormMsg&)>& close) {
    // Stays false if the callback never ran, which would otherwise let the checks in it be skipped
    // unnoticed.
    bool wasShown = false;
    QTimer::singleShot(0, &window, [&] {
      wasShown = window.isVisible();
      whileShown(window);
      close(window);
    });
    // Blocks until the window is closed. Unlike a dialog test with a fallback, nothing here closes
    // it if `close` doesn't, so the call would hang.
    window.ShowMessageText(text);
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(window.isVisible());
  }

  std::string lockDir_;
};

// Five lines of text with an empty line between each two make nine lines, enough to outgrow the
// least label height of 100.
constexpr const char* kPaperPrompt =
    "Nestalo je papira na BON-u ili JOURNAL-u!\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE POLUGU!\n\n3. ZATVORITE "
    "POKLOPAC!\n\nPritisnite OK kada ga zamenite";

TEST_F(MsgFormTest, ThePaperPromptIsLaidOutAroundItsTextHoldsTheLockAndIsSavedAsAPicture) {
  TFormMsg window;
  QSize natural;
  QRect label, groupBox, button;
  QSize client;
  bool lockHeld = false;
  ShowAndClose(
      window, kPaperPrompt,
      [&](TFormMsg& w) {
        // The size hint is what the text asks for, whereas geometry() on the next line is what the
        // layout granted.
        natural = w.LabelMsg->sizeHint();
        label = w.LabelMsg->geometry();
        groupBox = w.GroupBox1->geometry();
        button = w.Button1->geometry();
        client = w.size();
        // Looks the lock up by name, as another process would, rather than asking the window.
        lockHeld = NamedMutex::Exists(TFormMsg::kLockName);
        EXPECT_EQ(w.windowTitle(), "Vazna poruka");
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.LabelMsg->text().toStdString(), kPaperPrompt);
        // Compared with the application's palette and not a fixed colour, so the check holds under
        // any desktop theme.
        EXPECT_EQ(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::ToolTipBase));
        const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / "msgform-paper.png";
        std::filesystem::create_directories(picture.parent_path());
        EXPECT_TRUE(w.grab().save(QString::fromStdString(picture.string())));
        std::cout << "Screenshot of the paper prompt: " << picture.string() << std::endl;
      },
      [](TFormMsg& w) { w.Button1->click(); });

  // Recomputed from the measured text, because the label's size depends on the installed font.
  const MessageLayout at = LayOutMessage(TFormMsg::kLayout, natural.width(), natural.height());
  EXPECT_EQ(label, QRect(24, 24, at.label.width, at.label.height));
  EXPECT_GT(label.height(), 100) << "nine lines of text";
  EXPECT_EQ(groupBox, QRect(16, 16, label.width() + 48, label.height() + 48));
  EXPECT_EQ(button, QRect(16 + (groupBox.width() - 80) / 2, groupBox.height() + 32, 80, 30));
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a top of 301 and a height
  // of 30 give 330 + 1 + 42 = 373.
  EXPECT_EQ(client, QSize(groupBox.width() + 40, button.bottom() + 1 + 42));
  EXPECT_TRUE(lockHeld);
  // The window object is still alive here, so the release comes from closing it and not from its
  // destructor.
  EXPECT_FALSE(NamedMutex::Exists(TFormMsg::kLockName)) << "released once OK was pressed";
}

TEST_F(MsgFormTest, AShortTextGetsTheLeastLabelAndTheWindowIsReused) {
  // One window for three texts: the lock has to be taken again on each showing and given back
  // after each closing.
  TFormMsg window;
  for (const char* text : {"OK?", "Greska!", "<b>Komanda 62</b>"}) {
    SCOPED_TRACE(text);
    ShowAndClose(
        window, text,
        [&](TFormMsg& w) {
          EXPECT_EQ(w.LabelMsg->text().toStdString(), text) << "shown as written, never as markup";
          EXPECT_EQ(w.LabelMsg->size(), QSize(200, 100));
          EXPECT_EQ(w.size(), QSize(288, 252));
          EXPECT_TRUE(w.HoldsLock());
        },
        [](TFormMsg& w) { w.Button1->click(); });
    EXPECT_FALSE(window.HoldsLock());
  }
}

TEST_F(MsgFormTest, ClosingTheWindowOtherwiseAlsoReleasesTheLock) {
  TFormMsg window;
  ShowAndClose(
      window, "Greska!", [](TFormMsg&) {}, [](TFormMsg& w) { w.close(); });
  // Checked while the window object still exists, so its destructor can't be what frees the lock.
  EXPECT_FALSE(NamedMutex::Exists(TFormMsg::kLockName));
}

}  // namespace
}  // namespace kalvento
