#include "BusyWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace kalvento {

BusyWait::BusyWait(const Clock& clock) : clock_(clock) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(this);
}

BusyWait::~BusyWait() {
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
}

void BusyWait::Pause(std::chrono::milliseconds duration) {
  using std::chrono::ceil;
  using std::chrono::milliseconds;
  const auto end = clock_.Monotonic() + duration;
  QEventLoop loop;
  QTimer timer;
  // Precise: a coarse timer may wake a few milliseconds early.
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  // Wakes when the clock says the pause should be over, and looks again.
  const auto wakeOrEnd = [&] {
    const auto now = clock_.Monotonic();
    if (now >= end) {
      loop.quit();
    } else {
      timer.start(std::max(milliseconds(1), ceil<milliseconds>(end - now)));
    }
  };
  QObject::connect(&timer, &QTimer::timeout, &loop, wakeOrEnd);
  timer.start(duration);
  // Not ExcludeUserInputEvents: that would only hold the input back and
  // deliver it after the wait. The filter drops it instead.
  loop.exec();
}

bool BusyWait::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      // A window closed from its title bar; the program's own closing goes on.
      if (event->spontaneous()) {
        event->ignore();
        return true;
      }
      return false;
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace kalvento
