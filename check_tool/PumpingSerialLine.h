// PumpingSerialLine: a serial line that lets the window repaint while it
// waits for the printer.
//
// The scan runs on the user-interface thread and a port without a printer
// takes about six seconds, a whole scan up to a minute. Before every call
// that may wait (open, write, read: at most 200 ms each while nothing
// arrives) this line runs the `pump` it was given — the tool's event
// processing — and then hands the call to the real line. What the pump may
// do is the owner's business; the tool keeps operator input away from its
// window during a scan, so a pump never starts a second printer command.
// Borrows the inner line, which must outlive it. Not thread-safe.
#pragma once

#include <functional>

#include "SerialLine.h"

namespace kalvento {

class PumpingSerialLine final : public SerialLine {
 public:
  PumpingSerialLine(SerialLine& inner, std::function<void()> pump) : inner_(inner), pump_(std::move(pump)) {}

  bool IsOpen() const override { return inner_.IsOpen(); }
  void Open() override;
  void Close() override { inner_.Close(); }
  void Purge() override { inner_.Purge(); }
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  void Pump() const {
    if (pump_) pump_();
  }

  SerialLine& inner_;
  const std::function<void()> pump_;
};

}  // namespace kalvento
