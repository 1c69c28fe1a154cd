// TFormFPDef: the serial line of the printer and the process's printer port.
//
// LINK.INI [Portovi] FP names the port. A value beginning with "COM" (any
// letter case) opens that port at construction, through the machine
// settings' COMn → device mapping; any other value leaves the line closed on
// COM1's device, and the first printer command opens it. The line's settings
// are fixed (TtySerialLine).
//
// Construction throws SerialPortError when the named port cannot be opened or
// its name has no device. With PortOpening::Deferred nothing is opened at
// construction (only the missing device name still throws): the link opens
// the line itself once its device is there (a USB adapter not yet plugged
// in, or not yet given to the group dialout). One per link process, owned by the application
// context; PrinterPort() is shared by every command record of the process.
// Not thread-safe.
#pragma once

#include "MachineSettings.h"
#include "P00_fpcommand.h"
#include "P00_inilink.h"
#include "TtySerialLine.h"

namespace kalvento {

enum class PortOpening { AtConstruction, Deferred };

class TFormFPDef {
 public:
  TFormFPDef(const IniLink& settings, const MachineSettings& machine,
             PortOpening opening = PortOpening::AtConstruction);
  TFormFPDef(const TFormFPDef&) = delete;
  TFormFPDef& operator=(const TFormFPDef&) = delete;

  TtySerialLine& ComPortFiskal() { return line_; }
  PrinterPort& Port() { return port_; }

 private:
  TtySerialLine line_;
  PrinterPort port_;
};

}  // namespace kalvento
