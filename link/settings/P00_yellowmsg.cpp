#include "P00_yellowmsg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kalvento {
namespace {

// The button 100 x 30; the label at (16, 24) in a group box at the top that
// spans the window; a label narrower than 230 is made 260 wide, so a short
// message still gets a window of a reasonable size.
constexpr MessageLayoutRules kLayout{
    .buttonWidth = 100,
    .buttonHeight = 30,
    .groupLeft = 0,
    .groupTop = 0,
    .labelLeft = 16,
    .labelTop = 24,
    .widenBelow = 230,
    .widenTo = 260,
    .minLabelHeight = 0,
    .buttonGap = 16,
    .rightMargin = 0,
    .bottomMargin = 16,
};

}  // namespace

TFormYellowMsg::TFormYellowMsg(QWidget* parent) : MessageDialog("FormYellowMsg", kLayout, Placement::AsItIs, parent) {
  // Keys reach the window before its children, as with a form that previews keys.
  Button1->installEventFilter(this);
  GroupBox1->installEventFilter(this);
}

void TFormYellowMsg::ShowImportant(const std::string& caption, const std::string& text) { ShowModal(caption, text); }
void TFormYellowMsg::PromptPaper(const std::string& caption, const std::string& text) { ShowModal(caption, text); }
void TFormYellowMsg::Inform(const std::string& caption, const std::string& text) { ShowModal(caption, text); }

void TFormYellowMsg::ShowModal(const std::string& caption, const std::string& text) {
  setWindowTitle(QString::fromStdString(caption));
  LabelMsg->setText(QString::fromStdString(text));
  exec();
}

bool TFormYellowMsg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormYellowMsg::keyPressEvent(QKeyEvent* event) {
  event->accept();
  accept();
}

}  // namespace kalvento
