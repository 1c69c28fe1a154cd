// TFormMsg: the connection check tool's message window ("Vazna poruka").
//
// A pale-yellow modal dialog with the text in a group box and an OK button
// under it. ShowMessageText(text) shows it and returns once the operator has
// pressed OK (or closed the window); the printer's paper prompt goes through
// it. While it is shown the program holds the named lock "YellowMsg", as the
// link's important-message window does, so the family's programs see that a
// message waits for the operator (MessageDialog).
//
// Layout (kLayout): the button 80 x 30; the label at (24, 24) in the group
// box, at least 200 wide and 100 high; the group box at (16, 16), the label's
// size + 48 each way; the button centred under the group box, 16 below it;
// the window 24 wider than the group box's right edge and 42 higher than the
// button's bottom. The window is centred on the screen.
//
// Created once and reused. GUI thread only; needs a QApplication.
#pragma once

#include <string>

#include "MessageDialog.h"

namespace kalvento {

class TFormMsg final : public MessageDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Vazna poruka";
  static constexpr MessageLayoutRules kLayout{
      .buttonWidth = 80,
      .buttonHeight = 30,
      .groupLeft = 16,
      .groupTop = 16,
      .labelLeft = 24,
      .labelTop = 24,
      .widenBelow = 200,
      .widenTo = 200,
      .minLabelHeight = 100,
      .buttonGap = 16,
      .rightMargin = 24,
      .bottomMargin = 42,
  };

  explicit TFormMsg(QWidget* parent = nullptr);

  // Shows `text` (as written, never as markup) modally; returns when the
  // operator has pressed OK.
  void ShowMessageText(const std::string& text);
};

}  // namespace kalvento
