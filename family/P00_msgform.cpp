/*
 * Puts a text into the inherited label and runs the dialog modally.
 */
#include "P00_msgform.h"

#include <QLabel>

namespace kalvento {

TFormMsg::TFormMsg(QWidget* parent) : MessageDialog("FormMsg", kLayout, Placement::ScreenCentre, parent) {
  setWindowTitle(kCaption);
}

void TFormMsg::ShowMessageText(const std::string& text) {
  LabelMsg->setText(QString::fromStdString(text));
  // The result is dropped, so callers cannot tell OK from closing the window.
  exec();
}

}  // namespace kalvento
