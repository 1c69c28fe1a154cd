// TFormYellowMsg: the important-message window of the link.
//
// A small pale-yellow modal dialog with the message in a group box and an OK
// button; the caption names the message ("MSG - 1003"). While it is shown the
// program holds the named lock "YellowMsg", so the family's other programs can
// see that an important message waits for the operator. OK, closing the
// window or any key closes it. It sizes itself to the text: the label keeps
// its natural size (at least 260 pixels wide once it is narrower than 230),
// the button is centred below the group box.
//
// It is the link's Operator when it runs with a screen: every call shows the
// window modally and returns once the operator has closed it. Created once at
// start and reused. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "NamedMutex.h"
#include "Operator.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kalvento {

class TFormYellowMsg final : public QDialog, public Operator {
  Q_OBJECT

 public:
  static constexpr const char* kLockName = "YellowMsg";

  explicit TFormYellowMsg(QWidget* parent = nullptr);

  void ShowImportant(const std::string& caption, const std::string& text) override;
  void PromptPaper(const std::string& caption, const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;

  // True while this window holds the "YellowMsg" lock.
  bool HoldsLock() const { return yellowMsg_.has_value() && yellowMsg_->Owned(); }

  // Children, owned by the window.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* LabelMsg = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public slots:
  void done(int result) override;

 private:
  void ShowModal(const std::string& caption, const std::string& text);
  void LayOut();

  std::optional<NamedMutex> yellowMsg_;
};

}  // namespace kalvento
