// TFormMsg: the connection check tool's message window ("Vazna poruka").
//
// A pale-yellow modal dialog with the text in a group box and an OK button
// under it. ShowMessageText(text) shows it and returns once the operator has
// pressed OK (or closed the window); the printer's paper prompt goes through
// it. While it is shown the program holds the named lock "YellowMsg", as the
// link's important-message window does, so the family's programs see that a
// message waits for the operator.
//
// Layout (kLayout): the button 80 x 30; the label at (24, 24) in the group
// box, at least 200 wide and 100 high; the group box at (16, 16), the label's
// size + 48 each way; the button centred under the group box, 16 below it;
// the window 24 wider than the group box's right edge and 42 higher than the
// button's bottom. The window is centred on the screen.
//
// Created once and reused. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "MessageLayout.h"
#include "NamedMutex.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kalvento {

class TFormMsg final : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Vazna poruka";
  static constexpr const char* kLockName = "YellowMsg";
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

  // True while this window holds the "YellowMsg" lock.
  bool HoldsLock() const { return yellowMsg_.has_value() && yellowMsg_->Owned(); }

  // Children, owned by the window.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* LabelMsg = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  void done(int result) override;

 private:
  void LayOut();

  std::optional<NamedMutex> yellowMsg_;
};

}  // namespace kalvento
