// IdlePrinterCheck: asks an idle printer a question that prints nothing (its
// clock, command 62), so that a printer switched off or unplugged while no
// file arrives is seen at once and not at the next receipt.
//
// Once no command has gone to the printer for `interval` (the machine
// setting [Status] PrinterCheck, in seconds; 30 by default, 0 switches the
// question off), and `mayAsk` says the link is idle (past its start-up, no
// pass under way, not ending), the question is sent through the printer's
// command record. Whoever watches the port hears its outcome like any other
// command's: the link's status turns to "printer lost" when it is not
// answered and back when it is again, and a line that fails is lost as
// under any command (PrinterPort's line-lost listener). `asked` is called
// after each question (the link then ends when the line was lost).
//
// The question never runs inside a pass: all of this runs on the main
// thread's event loop, and `mayAsk` is false while a pass (or a window in
// one) runs. A file dropped while the question waits for a silent printer
// is taken as soon as it returns. Borrows the port and the record, which
// must outlive it; it observes the port from construction to destruction.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "P00_fpcommand.h"

namespace kalvento {

class IdlePrinterCheck final : public QObject, public ExchangeObserver {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kDefaultInterval{30};
  static constexpr int kQuestion = 62;  // read the clock

  IdlePrinterCheck(PrinterPort& port, FPCommand00& record, std::chrono::seconds interval, std::function<bool()> mayAsk,
                   std::function<void()> asked);
  ~IdlePrinterCheck() override;
  IdlePrinterCheck(const IdlePrinterCheck&) = delete;
  IdlePrinterCheck& operator=(const IdlePrinterCheck&) = delete;

  // Starts looking (the link calls it once its start-up is done).
  void Start();
  void Stop() { timer_.stop(); }

  void Exchanged(const FPCommand00& record, std::chrono::milliseconds took) override;

 private:
  void Look();

  PrinterPort* const port_;
  FPCommand00* const record_;
  const std::chrono::seconds interval_;
  const std::function<bool()> mayAsk_;
  const std::function<void()> asked_;
  QTimer timer_;
  std::chrono::steady_clock::time_point lastExchange_ = std::chrono::steady_clock::now();
};

}  // namespace kalvento
