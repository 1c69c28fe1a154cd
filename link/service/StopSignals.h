// StopSignals: SIGTERM and SIGINT as a request to stop the link, the way
// "Kraj rada" is one.
//
// While the object lives, both signals only note the request: Received()
// turns true at once (code that waits without the event loop, such as the
// paper prompt of a link without a screen, polls it), and Stop() is emitted
// from the event loop soon after (a pipe written by the handler wakes a
// socket notifier). The default actions come back when the object goes.
//
// One object per process (the signal handler has to find it): a second one
// throws std::logic_error. Construction throws std::runtime_error when the
// pipe cannot be made. Create and use it on the main thread; the handler
// itself runs on any thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kalvento {

class StopSignals final : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // True once SIGTERM or SIGINT arrived while an object lived.
  static bool Received();

 signals:
  void Stop();

 private:
  void Drain();

  int readFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kalvento
