// TtySerialLine: SerialLine on a POSIX tty or pseudo-terminal, by device path.
//
// Fixed settings: 19200 baud, 8 data bits, no parity, 1 stop bit, DTR on,
// RTS off, no hardware flow control, XON/XOFF both ways. Modem lines that a
// pseudo-terminal lacks are skipped without error. The descriptor is owned and
// closed by the object. Not thread-safe.
#pragma once

#include <string>

#include "SerialLine.h"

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

  bool IsOpen() const override { return fd_ >= 0; }
  void Open() override;
  void Close() override;
  void Purge() override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  std::string device_;
  int fd_ = -1;
};

}  // namespace kalvento
