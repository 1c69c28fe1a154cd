#include "P00_yellowmsg.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "MessageLayout.h"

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

QRect ToQRect(const MessageRect& r) { return QRect(r.left, r.top, r.width, r.height); }

}  // namespace

TFormYellowMsg::TFormYellowMsg(QWidget* parent) : QDialog(parent) {
  setObjectName("FormYellowMsg");
  setWindowTitle("Vazna poruka");
  setModal(true);
  QFont font("Verdana");
  font.setPointSize(10);
  setFont(font);
  QPalette yellow = palette();
  yellow.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
  yellow.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
  setPalette(yellow);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  LabelMsg = new QLabel(GroupBox1);
  LabelMsg->setObjectName("LabelMsg");
  // Error texts come from the printer and from files: never read them as markup.
  LabelMsg->setTextFormat(Qt::PlainText);
  LabelMsg->setWordWrap(false);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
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

void TFormYellowMsg::showEvent(QShowEvent* event) {
  try {
    yellowMsg_.emplace(kLockName);
  } catch (const NamedMutexError&) {
    // The message matters more than the sign for the other programs.
    yellowMsg_.reset();
  }
  // The link lives in the tray: bring it back and this window to the front.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isMinimized()) window->showNormal();
  }
  LayOut();
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

void TFormYellowMsg::LayOut() {
  LabelMsg->adjustSize();
  const MessageLayout at = LayOutMessage(kLayout, LabelMsg->width(), LabelMsg->height());
  LabelMsg->setGeometry(ToQRect(at.label));
  GroupBox1->setGeometry(ToQRect(at.groupBox));
  Button1->setGeometry(ToQRect(at.button));
  setFixedSize(at.clientWidth, at.clientHeight);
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

void TFormYellowMsg::done(int result) {
  yellowMsg_.reset();
  QDialog::done(result);
}

}  // namespace kalvento
