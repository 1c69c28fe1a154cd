/*
 * Builds a modal message window and fits it to its text each time it is shown. Showing takes the
 * named lock, restores minimised windows, measures the label, places the window and only then
 * raises it; closing through done() gives the lock back.
 */
#include "MessageDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kalvento {
namespace {

QRect ToQRect(const MessageRect& r) { return QRect(r.left, r.top, r.width, r.height); }

}  // namespace

MessageDialog::MessageDialog(const char* objectName, const MessageLayoutRules& layout, Placement placement,
                             QWidget* parent)
    : QDialog(parent), layout_(layout), placement_(placement) {
  setObjectName(objectName);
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
  // Texts come from the printer and from files: never read them as markup.
  LabelMsg->setTextFormat(Qt::PlainText);
  LabelMsg->setWordWrap(false);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void MessageDialog::showEvent(QShowEvent* event) {
  try {
    // On a repeated show, emplace destroys the lock object still held before making the new one.
    yellowMsg_.emplace(kLockName);
  } catch (const NamedMutexError&) {
    // The message matters more than the sign for the other programs.
    yellowMsg_.reset();
  }
  // A minimised program (the link lives in the tray) comes back, and this
  // window comes to the front.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isMinimized()) window->showNormal();
  }
  // Must precede the centring, which uses the size fixed here: a 300 by 200 window moves 150 left
  // and 100 up from the centre.
  LayOut();
  if (placement_ == Placement::ScreenCentre) {
    if (const QScreen* screen = this->screen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

void MessageDialog::LayOut() {
  // Measured at each show, because the text may be set after construction.
  LabelMsg->adjustSize();
  const MessageLayout at = LayOutMessage(layout_, LabelMsg->width(), LabelMsg->height());
  LabelMsg->setGeometry(ToQRect(at.label));
  GroupBox1->setGeometry(ToQRect(at.groupBox));
  Button1->setGeometry(ToQRect(at.button));
  setFixedSize(at.clientWidth, at.clientHeight);
}

void MessageDialog::done(int result) {
  // Released before the base class ends the dialog, so code that reacts to its result no longer
  // finds this window holding the lock.
  yellowMsg_.reset();
  QDialog::done(result);
}

}  // namespace kalvento
