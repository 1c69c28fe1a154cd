// SerialLine: the byte pipe to the printer, with the transport's time-outs.
//
// The printer exchange (FPCommand00) talks to the printer only through this
// interface: the real implementation is a tty (TtySerialLine), tests use a
// pseudo-terminal or a scripted line. Not thread-safe; one exchange at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kalvento {

// Raised when the port cannot be opened or has gone away; the printer layer
// lets it pass to its caller unchanged.
class SerialPortError : public std::runtime_error {
 public:
  explicit SerialPortError(const std::string& text, int systemError = 0)
      : std::runtime_error(text), systemError_(systemError) {}

  // The system's error number behind it (errno): ENOENT for a port that does
  // not exist, EBUSY for one another program holds, EACCES for one this user
  // may not open ...; 0 when there is none.
  int SystemError() const { return systemError_; }

 private:
  int systemError_;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  virtual bool IsOpen() const = 0;
  // Opens the line with its fixed settings. Throws SerialPortError.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Discards whatever waits in the input and output buffers.
  virtual void Purge() = 0;
  // Writes up to `size` bytes, giving up after 100 ms per byte + 1000 ms.
  // Returns how many were written.
  virtual std::size_t Write(const std::uint8_t* bytes, std::size_t size) = 0;
  // Reads up to `size` bytes. Returns what has arrived once `size` bytes are
  // in, or 100 ms pass without a new byte, or 100 ms per byte + 100 ms pass
  // in all; 0 means nothing came.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
};

}  // namespace kalvento
