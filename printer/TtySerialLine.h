// TtySerialLine: SerialLine on a POSIX tty or pseudo-terminal, by device path.
//
// Fixed settings: 19200 baud, 8 data bits, no parity, 1 stop bit, DTR on,
// RTS off, no hardware flow control, XON/XOFF both ways, raw bytes. Modem
// lines that a pseudo-terminal lacks are skipped without error. The device is
// opened for this process alone (like a COM port: TIOCEXCL, and an advisory
// flock that binds root too), so a second program or a second line object
// that tries the same port is refused with EBUSY. The descriptor is owned and
// closed by the object. Not thread-safe.
//
// Failures: Open() throws SerialPortError naming the device and the system's
// reason (its SystemError() is the errno). Read() and Write() report a time-out by a short count and throw
// SerialPortError when the device has gone away (unplugged adapter, closed
// pseudo-terminal peer). Close() and Purge() never fail.
//
// Read() takes from the device whatever has already arrived, not just the
// bytes asked for, and keeps the rest for the next Read(): a reply read as
// its start byte, its length and its body costs one wake-up and one read
// call, not one per piece. Purge() and Close() drop what is kept, as they
// drop the device's own buffers.
#pragma once

#include <array>
#include <string>

#include "SerialLine.h"
#include "UniqueFd.h"

namespace kalvento {

class TtySerialLine final : public SerialLine {
 public:
  explicit TtySerialLine(std::string devicePath = {});
  ~TtySerialLine() override;
  TtySerialLine(const TtySerialLine&) = delete;
  TtySerialLine& operator=(const TtySerialLine&) = delete;

  // The device opened by the next Open(); takes effect after Close().
  void SetDevice(std::string devicePath) { device_ = std::move(devicePath); }
  const std::string& Device() const { return device_; }

  bool IsOpen() const override { return fd_.Valid(); }
  void Open() override;
  void Close() override;
  void Purge() override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  // Throws SerialPortError for the failed call `what` with errno's text.
  [[noreturn]] void Fail(const std::string& what) const;
  // Moves up to `size` kept bytes to `buffer`; returns how many.
  std::size_t TakeKept(std::uint8_t* buffer, std::size_t size);
  void DropKept() { keptBegin_ = keptEnd_ = 0; }

  std::string device_;
  UniqueFd fd_;
  // Bytes read from the device that no Read() has asked for yet:
  // kept_[keptBegin_, keptEnd_). Larger than the longest reply frame.
  std::array<std::uint8_t, 512> kept_{};
  std::size_t keptBegin_ = 0;
  std::size_t keptEnd_ = 0;
};

}  // namespace kalvento
