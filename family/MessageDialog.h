// MessageDialog: the pale-yellow message window the family's programs share
// (the check tool's TFormMsg, the link's TFormYellowMsg): the message in a
// group box, an OK button under it, laid out by MessageLayoutRules.
//
// While it is shown the program holds the named lock "YellowMsg", so the
// family's other programs see that a message waits for the operator; a lock
// that cannot be taken never keeps the message from showing. Showing it
// brings the program's minimised windows back and this one to the front. The
// label shows its text as written, never as markup.
//
// A base for the two windows, which differ in their measures, their name and
// whether they centre themselves on the screen. GUI thread only; needs a
// QApplication.
#pragma once

#include <QDialog>
#include <optional>

#include "MessageLayout.h"
#include "NamedMutex.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kalvento {

class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kLockName = "YellowMsg";

  // True while this window holds the "YellowMsg" lock.
  bool HoldsLock() const { return yellowMsg_.has_value() && yellowMsg_->Owned(); }

  // Children, owned by the window.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* LabelMsg = nullptr;
  QPushButton* Button1 = nullptr;

 public slots:
  void done(int result) override;

 protected:
  enum class Placement { AsItIs, ScreenCentre };

  // `objectName`: the window's name ("FormMsg"); `layout`: its measures.
  MessageDialog(const char* objectName, const MessageLayoutRules& layout, Placement placement, QWidget* parent);

  void showEvent(QShowEvent* event) override;

 private:
  void LayOut();

  const MessageLayoutRules layout_;
  const Placement placement_;
  std::optional<NamedMutex> yellowMsg_;
};

}  // namespace kalvento
