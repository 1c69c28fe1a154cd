#include "CheckToolPrinter.h"

namespace kalvento {

CheckToolPrinter::CheckToolPrinter(const MachineSettings& machine, FPOperator& messages, std::function<void()> pump)
    : tty_(machine.PortDevice("COM1")),
      line_(tty_, std::move(pump)),
      port_(line_),
      // The scan sends only the clock command: no password, no texts.
      fp_(port_, messages, terminate_) {}

}  // namespace kalvento
