/*
 * Shows the real message dialog modally and checks its texts, icons, geometry, focus and answer.
 * Show() queues a callback and then enters the blocking ShowMessageDlg; once the dialog's event
 * loop runs, the callback takes a Seen snapshot through Look() and plays the operator's part. The
 * checks follow after the dialog has closed, so whatever depends on visibility has to come from
 * that snapshot. One dialog may serve several messages within a test, and the expected geometry is
 * computed by LayOutMDMsgDlg from the labels' size hints, which keeps it independent of the
 * machine's font.
 */
#include "P00_mdmsgdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "MDMsgDlgLayout.h"

namespace kalvento {
namespace {

// QApplication keeps a reference to argc and the argv pointer, so both are static and outlive the
// call. The object is made on the first call and never deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "mdmsgdlg-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// What the dialog looked like while it was up.
struct Seen {
  QString caption;
  QString message, parameter;
  bool parameterBoxShown = false;
  QSize client;
  QRect messageLabel, parameterLabel, ok, cancel;
  bool okShown = false, cancelShown = false;
  // A list, so that no icon and two icons at once both show up as a mismatch.
  QStringList iconsShown;
  // The last visible icon's position; stays (0, 0) when none is shown.
  QPoint iconPlace;
  QString focused;
};

// Has to run while the dialog is up: isVisible() of a child is false as soon as its window is
// hidden, so a later snapshot would report no buttons, icons or parameter box.
Seen Look(const TFormMDMsgDlg& dialog) {
  Seen seen;
  seen.caption = dialog.windowTitle();
  seen.message = dialog.LabelMsg->text();
  seen.parameter = dialog.LabelPar->text();
  seen.parameterBoxShown = dialog.GroupBox2->isVisible();
  seen.client = dialog.size();
  seen.messageLabel = dialog.LabelMsg->geometry();
  seen.parameterLabel = dialog.LabelPar->geometry();
  seen.ok = dialog.BitBtn1->geometry();
  seen.cancel = dialog.BitBtn2->geometry();
  seen.okShown = dialog.BitBtn1->isVisible();
  seen.cancelShown = dialog.BitBtn2->isVisible();
  for (const QLabel* icon : {dialog.ImageInfo, dialog.ImageWarn, dialog.ImageConf, dialog.ImageErr}) {
    if (icon->isVisible()) {
      seen.iconsShown << icon->objectName();
      seen.iconPlace = icon->pos();
    }
  }
  // The dialog's own focusWidget() names the child that has or would get the focus, so this works
  // even if the window system never activates the window.
  if (const QWidget* focus = dialog.focusWidget()) seen.focused = focus->objectName();
  return seen;
}

// The key as the operator types it, to the widget that has the focus.
void Type(TFormMDMsgDlg& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
  QTest::keyClick(target, key, modifiers);
}

class MDMsgDlgTest : public ::testing::Test {
 protected:
  // Shows a message; while the dialog is up, records it and runs `act`. A
  // dialog that `act` left open is noted and closed as the window manager
  // would. Returns the dialog's answer.
  bool Show(int n, const std::string& parameter, int kind, bool withOk, bool withCancel, bool okFocused,
            const std::function<void(TFormMDMsgDlg&)>& act) {
    // The fixture shows several messages in some tests; a value left from the previous one would
    // spoil the next check.
    stillOpen_ = false;
    // Queued before the modal call and fired by its event loop. Capturing by reference is sound
    // because ShowMessageDlg does not return until the dialog is closed.
    QTimer::singleShot(0, &dialog_, [&] {
      seen_ = Look(dialog_);
      act(dialog_);
      // Delivers events that `act` left in the queue, so a close they cause is seen before the
      // dialog is judged still open.
      QApplication::processEvents();
      if (dialog_.isVisible()) {
        // Noted before close(), since afterwards a dialog that ignored the key looks the same as
        // one that reacted. Without the close the modal call would never return.
        stillOpen_ = true;
        dialog_.close();
      }
    });
    const bool answer = dialog_.ShowMessageDlg(n, parameter, kind, withOk, withCancel, okFocused);
    EXPECT_FALSE(dialog_.isVisible());
    return answer;
  }

  // Members are built in declaration order, and Qt aborts when a widget is created before the
  // QApplication; keep this above dialog_.
  QApplication& app_ = App();  // before any window
  TFormMDMsgDlg dialog_;
  Seen seen_;
  bool stillOpen_ = false;
};

TEST_F(MDMsgDlgTest, ProgramNotInstalledShowsWarningPathAndOneCentredOk) {
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / "mdmsgdlg-MSG-1103.png";
  std::filesystem::create_directories(picture.parent_path());
  const bool answer = Show(103, "/opt/kalvento/Run/Brovinta", 1, true, false, true, [&](TFormMDMsgDlg& d) {
    // A failed ASSERT leaves just this lambda, so the click is skipped; Show() then closes the
    // dialog and the answer is false.
    ASSERT_TRUE(d.grab().save(QString::fromStdString(picture.string())));
    d.BitBtn1->click();
  });
  std::cout << "Screenshot of message 103: " << picture.string() << std::endl;
  EXPECT_TRUE(answer);
  EXPECT_EQ(seen_.caption, "MSG - 1103");
  // The mark <#1> stays in the message as it is; the parameter appears in its own label instead of
  // replacing it.
  EXPECT_EQ(seen_.message, "Trazeni program nije instaliran <#1>");
  EXPECT_EQ(seen_.parameter, "/opt/kalvento/Run/Brovinta");
  EXPECT_TRUE(seen_.parameterBoxShown);
  EXPECT_EQ(seen_.iconsShown, QStringList{"ImageWarn"});
  EXPECT_TRUE(seen_.okShown);
  EXPECT_FALSE(seen_.cancelShown);
  EXPECT_EQ(seen_.ok.left(), (seen_.client.width() - 100) / 2);
  EXPECT_EQ(seen_.focused, "BitBtn1");
  // Everything as the layout arithmetic says, from the labels' own sizes.
  const MDMsgDlgLayout layout =
      LayOutMDMsgDlg({dialog_.LabelMsg->sizeHint(), dialog_.LabelPar->sizeHint(), true, true, false});
  // The labels keep their texts after closing, so their size hints still match the message that
  // was shown.
  EXPECT_EQ(seen_.client, layout.client);
  EXPECT_EQ(seen_.messageLabel, layout.messageLabel);
  EXPECT_EQ(seen_.parameterLabel, layout.parameterLabel);
  EXPECT_EQ(seen_.ok, layout.ok);
  EXPECT_EQ(seen_.iconPlace, layout.icon);
  EXPECT_EQ(dialog_.palette().color(QPalette::Window), QColor(135, 206, 235));
}

TEST_F(MDMsgDlgTest, NumbersWithoutAMessageShowEmptyTextAndStillTheParameterBox) {
  const struct {
    int n;
    const char* caption;
  } cases[] = {{1000, "MSG - 2000"}, {4711, "MSG - 5711"}, {4, "MSG - 1004"}, {111, "MSG - 1111"}};
  for (const auto& c : cases) {
    Show(c.n, "", 0, true, false, true, [](TFormMDMsgDlg& d) { d.BitBtn1->click(); });
    EXPECT_EQ(seen_.caption, c.caption);
    EXPECT_EQ(seen_.message, "") << c.n;
    EXPECT_EQ(seen_.parameter, "") << c.n;
    EXPECT_TRUE(seen_.parameterBoxShown) << c.n;
    // 260 for the label plus 64 around it gives 324.
    EXPECT_EQ(seen_.client.width(), 324) << c.n;  // both empty labels widened to 260
    EXPECT_EQ(seen_.iconsShown, QStringList{"ImageInfo"}) << c.n;
  }
}

TEST_F(MDMsgDlgTest, EachKindShowsItsOwnIcon) {
  const struct {
    int kind;
    // Kind 7 stands for a number outside 0 to 3: the dialog still opens, without an icon.
    QStringList icons;
  } cases[] = {{0, {"ImageInfo"}}, {1, {"ImageWarn"}}, {2, {"ImageConf"}}, {3, {"ImageErr"}}, {7, {}}};
  for (const auto& c : cases) {
    Show(92, "1001 Hleb", c.kind, true, true, true, [&](TFormMDMsgDlg& d) {
      if (c.kind == 2) {
        const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / "mdmsgdlg-MSG-1092.png";
        std::filesystem::create_directories(picture.parent_path());
        EXPECT_TRUE(d.grab().save(QString::fromStdString(picture.string())));
      }
      d.BitBtn1->click();
    });
    // Compares the whole list, so an icon left visible by the previous kind fails here too.
    EXPECT_EQ(seen_.iconsShown, c.icons) << c.kind;
  }
  // Each picture is a real 32 x 32 picture.
  for (const QLabel* icon : {dialog_.ImageInfo, dialog_.ImageWarn, dialog_.ImageConf, dialog_.ImageErr}) {
    const QPixmap picture = icon->pixmap();
    EXPECT_FALSE(picture.isNull()) << icon->objectName().toStdString();
    EXPECT_EQ(picture.size(), QSize(32, 32)) << icon->objectName().toStdString();
  }
}

TEST_F(MDMsgDlgTest, KeysAndButtonsDecideTheAnswer) {
  // answer: what ShowMessageDlg returns; closedByKey: false when the key left
  // the dialog open (it is then closed by the window manager: not OK).
  const struct {
    const char* name;
    // okFocused matters only when both buttons are shown: OK alone gets the focus even with false,
    // and Cancel alone gets it even with true.
    bool withOk, withCancel, okFocused;
    Qt::Key key;
    const char* focused;
    bool closedByKey;
    bool answer;
  } cases[] = {
      {"OK and Cancel, Cancel focused: a letter does nothing", true, true, false, Qt::Key_A, "BitBtn2", false, false},
      {"OK and Cancel: Esc cancels", true, true, false, Qt::Key_Escape, "BitBtn2", true, false},
      {"OK and Cancel: Enter presses focused Cancel", true, true, false, Qt::Key_Return, "BitBtn2", true, false},
      {"OK and Cancel, OK focused: Enter confirms", true, true, true, Qt::Key_Return, "BitBtn1", true, true},
      {"OK and Cancel, OK focused: Esc still cancels", true, true, true, Qt::Key_Escape, "BitBtn1", true, false},
      {"OK alone: a letter confirms", true, false, true, Qt::Key_A, "BitBtn1", true, true},
      {"OK alone, not asked to focus: a letter confirms", true, false, false, Qt::Key_X, "BitBtn1", true, true},
      {"OK alone: Esc confirms", true, false, true, Qt::Key_Escape, "BitBtn1", true, true},
      {"OK alone: a digit confirms", true, false, true, Qt::Key_1, "BitBtn1", true, true},
      {"OK alone: Shift by itself types nothing", true, false, true, Qt::Key_Shift, "BitBtn1", false, false},
      {"Cancel alone: Esc cancels", false, true, true, Qt::Key_Escape, "BitBtn2", true, false},
      {"Cancel alone: a letter does nothing", false, true, true, Qt::Key_A, "BitBtn2", false, false},
  };
  for (const auto& c : cases) {
    const bool answer = Show(7, "", 2, c.withOk, c.withCancel, c.okFocused, [&](TFormMDMsgDlg& d) { Type(d, c.key); });
    EXPECT_EQ(seen_.focused, c.focused) << c.name;
    // The answer alone can't tell a refused key from a cancel: with both buttons and Cancel
    // focused, A and Esc both give false, but A leaves the dialog open.
    EXPECT_EQ(!stillOpen_, c.closedByKey) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

TEST_F(MDMsgDlgTest, AKeyStillHeldFromBeforeDoesNotDismissTheMessage) {
  Show(103, "/x", 1, true, false, true, [](TFormMDMsgDlg& d) {
    // The last argument marks the event as auto-repeat. The same digit pressed afresh confirms an
    // OK-only dialog, as the table above shows, so the flag alone makes the difference.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1", true);
    QApplication::sendEvent(d.BitBtn1, &repeated);
  });
  EXPECT_TRUE(stillOpen_);
}

TEST_F(MDMsgDlgTest, TextsAreShownAsWrittenNeverAsMarkup) {
  Show(88, "<b>12</b> & <i>x</i>", 0, true, false, true, [](TFormMDMsgDlg& d) { d.BitBtn1->click(); });
  EXPECT_EQ(seen_.message, "U bazi ima artikala <#1>");
  EXPECT_EQ(seen_.parameter, "<b>12</b> & <i>x</i>");
  // text() returns the source string even when a label renders it as rich text, so the comparisons
  // above would pass with markup active; the format has to be checked as well.
  EXPECT_EQ(dialog_.LabelPar->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog_.LabelMsg->textFormat(), Qt::PlainText);
}

TEST_F(MDMsgDlgTest, AReusedDialogSizesItselfAfreshForEachMessage) {
  Show(40, "", 3, true, false, true, [](TFormMDMsgDlg& d) { d.BitBtn1->click(); });
  const QSize big = seen_.client;
  Show(103, "/x", 1, true, false, true, [](TFormMDMsgDlg& d) { d.BitBtn1->click(); });
  // Strictly smaller both ways: a dialog that kept the larger size of message 40 would fail.
  EXPECT_LT(seen_.client.height(), big.height());
  EXPECT_LT(seen_.client.width(), big.width());
  EXPECT_EQ(seen_.client,
            LayOutMDMsgDlg({dialog_.LabelMsg->sizeHint(), dialog_.LabelPar->sizeHint(), true, true, false}).client);
}

}  // namespace
}  // namespace kalvento
