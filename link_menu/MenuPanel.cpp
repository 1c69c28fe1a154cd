/*
 * Makes a label act as a button: a left press sinks the frame and sets a flag, and the release
 * raises it and decides whether it was a click.
 */
#include "MenuPanel.h"

#include <QMouseEvent>

namespace kalvento {

MenuPanel::MenuPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setIndent(14);
  setCursor(Qt::PointingHandCursor);
}

void MenuPanel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  if (pressed_) setFrameShadow(QFrame::Sunken);
}

void MenuPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  setFrameShadow(QFrame::Raised);
  // Qt sends the release to the panel that was pressed, so letting go outside it cancels the
  // click.
  if (rect().contains(event->position().toPoint())) emit Clicked(this);
}

}  // namespace kalvento
