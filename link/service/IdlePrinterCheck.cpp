#include "IdlePrinterCheck.h"

#include <algorithm>

#include "SerialLine.h"

namespace kalvento {

IdlePrinterCheck::IdlePrinterCheck(PrinterPort& port, FPCommand00& record, std::chrono::seconds interval,
                                   std::function<bool()> mayAsk, std::function<void()> asked)
    : port_(&port), record_(&record), interval_(interval), mayAsk_(std::move(mayAsk)), asked_(std::move(asked)) {
  // Looked at every second (or more often for a shorter interval), so the
  // question goes out about `interval` after the last command, whatever
  // the phase of the timer.
  timer_.setInterval(std::min<std::chrono::milliseconds>(std::chrono::seconds(1), interval_));
  connect(&timer_, &QTimer::timeout, this, &IdlePrinterCheck::Look);
  port_->AddObserver(*this);
}

IdlePrinterCheck::~IdlePrinterCheck() { port_->RemoveObserver(*this); }

void IdlePrinterCheck::Start() {
  if (interval_.count() > 0) timer_.start();
}

void IdlePrinterCheck::Exchanged(const FPCommand00& /*record*/, std::chrono::milliseconds /*took*/) {
  lastExchange_ = std::chrono::steady_clock::now();
}

void IdlePrinterCheck::Look() {
  if (std::chrono::steady_clock::now() - lastExchange_ < interval_ || !mayAsk_()) return;
  // Once per interval, answered or not: a silent printer costs one
  // question's attempts per interval.
  lastExchange_ = std::chrono::steady_clock::now();
  try {
    record_->Execute(kQuestion, "");
  } catch (const SerialPortError&) {
    // The line is gone: the port's line-lost listener has been told.
  }
  if (asked_) asked_();
}

}  // namespace kalvento
