// CheckToolPrinter: the check tool's side of the printer line.
//
// The serial port ComPortFiskal (the device of "COM1" at start; the scan
// points it at each port in turn), the process-wide exchange over it, the
// terminate request and the printer object, built in that order. No printer
// log is written. `pump` runs before every call on the line that may wait
// (see PumpingSerialLine); leave it empty where nothing needs to repaint.
// Borrows the machine settings and the operator, which must outlive it.
// One per program; not thread-safe.
#pragma once

#include <functional>

#include "MachineSettings.h"
#include "Operator.h"
#include "P00_fp.h"
#include "P00_fpcommand.h"
#include "PumpingSerialLine.h"
#include "TtySerialLine.h"

namespace kalvento {

class CheckToolPrinter {
 public:
  CheckToolPrinter(const MachineSettings& machine, FPOperator& messages, std::function<void()> pump = {});
  CheckToolPrinter(const CheckToolPrinter&) = delete;
  CheckToolPrinter& operator=(const CheckToolPrinter&) = delete;

  TtySerialLine& ComPortFiskal() { return tty_; }
  TFormFP& FP() { return fp_; }
  TerminateRequest& Terminate() { return terminate_; }

 private:
  TtySerialLine tty_;
  PumpingSerialLine line_;
  PrinterPort port_;
  TerminateRequest terminate_;
  TFormFP fp_;
};

}  // namespace kalvento
