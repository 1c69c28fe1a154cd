/*
 * Checks the dialog's arithmetic and its message texts without opening a window. The layout
 * function receives the natural sizes of two labels and three flags (parameter present, OK,
 * Cancel) and returns rectangles, so each expectation can be worked out by hand. The focus rule is
 * a separate function of the two button flags and the wish to focus OK. The catalogue is looked up
 * by number and gives an empty text where it holds none.
 */
#include "MDMsgDlgLayout.h"

#include <gtest/gtest.h>

#include "MDMsgCatalogue.h"

namespace kalvento {
namespace {

TEST(MDMsgDlgLayout, LabelsAreWidenedAndTheClientAreaFitsBoth) {
  const struct {
    const char* name;
    int message, parameter;  // natural label widths
    int messageWidth, parameterWidth, clientWidth;
  } cases[] = {
      // Both widened to 260; the parameter is not narrower, so its width + 64 counts.
      {"100/100", 100, 100, 260, 260, 324},
      // The parameter is narrower: the message's width + 32 counts.
      {"300/240", 300, 240, 300, 240, 332},
      {"229 is widened, 230 is not", 230, 229, 230, 260, 324},
      {"long parameter", 260, 400, 260, 400, 464},
      // A parameter a little narrower than the message would lose its end
      // with the message's width alone; the wider need counts.
      {"290 beside 300", 300, 290, 300, 290, 354},
  };
  for (const auto& c : cases) {
    // Each label ends 16 before the right edge. The message starts at 16 and needs its width + 32;
    // the parameter starts at 48 and needs its width + 64. For 300 beside 290 that is 332 against
    // 354, so the client is 354 wide.
    const MDMsgDlgLayout layout = LayOutMDMsgDlg({QSize(c.message, 16), QSize(c.parameter, 16), true, true, false});
    EXPECT_EQ(layout.messageLabel, QRect(16, 24, c.messageWidth, 16)) << c.name;
    EXPECT_EQ(layout.parameterLabel, QRect(48, 24, c.parameterWidth, 16)) << c.name;
    EXPECT_EQ(layout.client.width(), c.clientWidth) << c.name;
    // right() is the last column inside the label, so right() + 1 is where the margin begins.
    EXPECT_LE(layout.messageLabel.right() + 1 + 16, layout.client.width()) << c.name;
    EXPECT_LE(layout.parameterLabel.right() + 1 + 16, layout.client.width()) << c.name;
  }
}

TEST(MDMsgDlgLayout, BoxesIconAndButtonsStackUnderOneAnother) {
  // A box is its label's height plus 48: 80 gives 128 and 16 gives 64. The strip below is 30 + 32
  // = 62 high, which centres a 30 high button at 16 and a 32 high icon at 15.
  const MDMsgDlgLayout layout = LayOutMDMsgDlg({QSize(100, 80), QSize(100, 16), true, true, true});
  EXPECT_EQ(layout.groupBox1, QRect(0, 0, 324, 128));
  EXPECT_TRUE(layout.groupBox2Visible);
  EXPECT_EQ(layout.groupBox2, QRect(0, 128, 324, 64));
  const int h = 128 + 64;
  EXPECT_EQ(layout.client, QSize(324, h + 30 + 32));
  EXPECT_EQ(layout.icon, QPoint(16, h + 15));
  // Both buttons: right of the icon, 12 apart.
  EXPECT_TRUE(layout.okVisible);
  EXPECT_TRUE(layout.cancelVisible);
  EXPECT_EQ(layout.ok, QRect(64, h + 16, 100, 30));
  // 176 is OK's left edge 64, its width 100 and the gap of 12.
  EXPECT_EQ(layout.cancel, QRect(176, h + 16, 100, 30));

  // The parameter's 500 must not count when it is absent. The message alone is widened from 100 to
  // 260, and 260 + 32 = 292.
  const MDMsgDlgLayout noParameter = LayOutMDMsgDlg({QSize(100, 80), QSize(500, 16), false, true, false});
  EXPECT_FALSE(noParameter.groupBox2Visible);
  EXPECT_EQ(noParameter.client, QSize(292, 128 + 30 + 32));
  EXPECT_EQ(noParameter.icon, QPoint(16, 128 + 15));
}

TEST(MDMsgDlgLayout, OneButtonIsCentred) {
  const struct {
    bool withOk, withCancel;
    bool okVisible, cancelVisible;
  } cases[] = {{true, false, true, false}, {false, true, false, true}};
  for (const auto& c : cases) {
    const MDMsgDlgLayout layout = LayOutMDMsgDlg({QSize(300, 16), QSize(240, 16), true, c.withOk, c.withCancel});
    EXPECT_EQ(layout.okVisible, c.okVisible);
    EXPECT_EQ(layout.cancelVisible, c.cancelVisible);
    const QRect shown = c.withCancel ? layout.cancel : layout.ok;
    // The width is 300 + 32 = 332, as the parameter needs only 240 + 64 = 304. The button starts
    // at (332 - 100) / 2 = 116, below two boxes of 64 each.
    EXPECT_EQ(shown, QRect((332 - 100) / 2, 64 + 64 + 16, 100, 30)) << c.withOk << c.withCancel;
  }
}

TEST(MDMsgDlgLayout, FocusGoesToOkOnlyWhenAskedOrAlone) {
  const struct {
    bool withOk, withCancel, okFocused;
    MDMsgFocus expected;
  } cases[] = {
      {true, true, true, MDMsgFocus::Ok},      {true, true, false, MDMsgFocus::Cancel},
      {true, false, true, MDMsgFocus::Ok},     {true, false, false, MDMsgFocus::Ok},
      {false, true, true, MDMsgFocus::Cancel}, {false, true, false, MDMsgFocus::Cancel},
      {false, false, true, MDMsgFocus::None},
  };
  for (const auto& c : cases) {
    // The wish to focus OK counts only when both buttons exist; a lone button has the focus either
    // way, and without buttons nothing has it.
    EXPECT_EQ(MDMsgFocusedButton(c.withOk, c.withCancel, c.okFocused), c.expected)
        << c.withOk << c.withCancel << c.okFocused;
  }
}

TEST(MDMsgCatalogue, HoldsTheFamilyTextsAsWrittenAndEmptySlots) {
  EXPECT_EQ(MDMsgCatalogue::Text(103), "Trazeni program nije instaliran <#1>");
  EXPECT_EQ(MDMsgCatalogue::Text(0),
            "Neodgovarajuca kombinacija datuma\n\nPreporuka:\n\nDatum OD mora biti manji od datuma DO !");
  EXPECT_EQ(MDMsgCatalogue::Text(1), "Export podataka ZA, ZC uspesno sacuvan u C:\\Temp!");
  EXPECT_EQ(MDMsgCatalogue::Text(86),
            "Ne postoje uslovi za dalji rad programa!nProgram ce biti prekinut!\n\nPreporuka:\n\nPogledaj <#1>");
  EXPECT_EQ(MDMsgCatalogue::Text(134),
            "Dokumenta za VP su pripremljena.\n\n1. Izadjite iz programa.\n\n2. Ponovo udjite u program.\n\n"
            "3. Obradite prijemnicu.\n\n4. Obradite povratnicu.");
  EXPECT_EQ(MDMsgCatalogue::Text(17), "BARCODE vec postoji\n\nPreporuka:\n\nPreporuka:\nUnesite jedinstveni BarCode");
  // Numbers without a text, a negative one among them, must give an empty string and not fail.
  for (const int empty : {4, 48, 65, 66, 69, 111, 135, 999, 1000, 5000, -1}) {
    EXPECT_TRUE(MDMsgCatalogue::Text(empty).empty()) << empty;
  }
}

}  // namespace
}  // namespace kalvento
