/*
 * Opening, writing and reading first run the pump, so pending events are handled before the inner
 * call can block.
 */
#include "PumpingSerialLine.h"

namespace kalvento {

void PumpingSerialLine::Open() {
  Pump();
  inner_.Open();
}

std::size_t PumpingSerialLine::Write(const std::uint8_t* bytes, std::size_t size) {
  Pump();
  return inner_.Write(bytes, size);
}

std::size_t PumpingSerialLine::Read(std::uint8_t* buffer, std::size_t size) {
  Pump();
  return inner_.Read(buffer, size);
}

}  // namespace kalvento
