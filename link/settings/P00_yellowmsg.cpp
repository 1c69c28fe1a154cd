#include "P00_yellowmsg.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kalvento {
namespace {

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr int kLabelLeft = 16;
constexpr int kLabelTop = 24;
// A label narrower than this is widened, so a short message still gets a
// window of a reasonable size.
constexpr int kNarrowLabel = 230;
constexpr int kWidenedLabel = 260;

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
  Button1->resize(kButtonWidth, kButtonHeight);
  LabelMsg->move(kLabelLeft, kLabelTop);
  LabelMsg->adjustSize();
  if (LabelMsg->width() < kNarrowLabel) LabelMsg->resize(kWidenedLabel, LabelMsg->height());
  const int groupHeight = LabelMsg->height() + 2 * LabelMsg->y();
  const int clientWidth = LabelMsg->width() + 32;
  const int clientHeight = groupHeight + Button1->height() + 32;
  GroupBox1->setGeometry(0, 0, clientWidth, groupHeight);
  setFixedSize(clientWidth, clientHeight);
  Button1->move((clientWidth - Button1->width()) / 2, groupHeight + 16);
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
