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

#include <string>

#include "MessageDialog.h"
#include "Operator.h"

namespace kalvento {

class TFormYellowMsg final : public MessageDialog, public Operator {
  Q_OBJECT

 public:
  explicit TFormYellowMsg(QWidget* parent = nullptr);

  void ShowImportant(const std::string& caption, const std::string& text) override;
  void PromptPaper(const std::string& caption, const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowModal(const std::string& caption, const std::string& text);
};

}  // namespace kalvento
