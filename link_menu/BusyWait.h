// BusyWait: the menu's wait for the link, with the busy cursor.
//
// While a BusyWait object lives the application shows the busy cursor and
// drops everything the operator does (keys, clicks, the wheel, closing a
// window from its title bar): the menu does not react while it waits, and a
// key pressed twice in impatience must not send a command twice once the
// wait is over. Pause() lets the event loop run meanwhile, so the windows
// keep painting and timers keep firing; it lasts until the clock's monotonic
// time has moved on by the duration asked, so a test clock decides it.
//
// GUI thread only; needs a QApplication. Objects nest (an inner one changes
// nothing the outer one has not already done).
#pragma once

#include <QObject>
#include <chrono>

#include "Clock.h"

namespace kalvento {

class BusyWait final : public QObject {
  Q_OBJECT

 public:
  // `clock` measures the pauses and must outlive this.
  explicit BusyWait(const Clock& clock);
  ~BusyWait() override;
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

  // Runs the event loop for `duration`, without operator input.
  void Pause(std::chrono::milliseconds duration);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Clock& clock_;
};

}  // namespace kalvento
