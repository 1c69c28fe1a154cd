// The layout of the family's message dialog, as arithmetic on the natural
// sizes of its two labels, so it can be checked without a window.
//
// The message sits in the upper group box, the parameter (beside the caption
// "#1") in the lower one; a label narrower than 230 pixels is widened to 260,
// so a short text still gets a dialog of a reasonable size; each box is its
// label's height + 48 high. The client area is wide enough for both labels
// with their margins, and below the boxes come one of the four icons and the
// buttons. Pure functions; safe from any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kalvento {

// The icon of a message: Kind of the dialog.
enum class MDMsgKind { Information = 0, Warning = 1, Confirmation = 2, Error = 3 };

// Which button takes the focus.
enum class MDMsgFocus { None, Ok, Cancel };

struct MDMsgDlgLayoutInput {
  QSize message;    // natural size of the message label
  QSize parameter;  // natural size of the parameter label
  bool hasParameter = true;
  bool withOk = true;
  bool withCancel = false;
};

struct MDMsgDlgLayout {
  QRect messageLabel;
  QRect groupBox1;
  bool groupBox2Visible = false;
  QRect parameterLabel;  // inside GroupBox2
  QRect groupBox2;
  QSize client;
  QPoint icon;  // top left corner of each of the four icons
  bool okVisible = false;
  bool cancelVisible = false;
  QRect ok;
  QRect cancel;
};

inline constexpr int kMDMsgButtonWidth = 100;
inline constexpr int kMDMsgButtonHeight = 30;
inline constexpr int kMDMsgIconSize = 32;

MDMsgDlgLayout LayOutMDMsgDlg(const MDMsgDlgLayoutInput& input);

// OK when it is shown and should have the focus; otherwise Cancel when it is
// shown; otherwise OK when it is shown.
MDMsgFocus MDMsgFocusedButton(bool withOk, bool withCancel, bool okFocused);

}  // namespace kalvento
