/*
 * Turns the configured port name into a device for the printer's line and opens it at once only
 * for a COM name with opening at construction.
 */
#include "P00_fpdef.h"

#include "AsciiText.h"

namespace kalvento {
namespace {

bool NamesComPort(const std::string& name) {
  return name.size() >= 3 && AsciiEqualIgnoringCase(std::string_view(name).substr(0, 3), "COM");
}

std::string DeviceOf(const MachineSettings& machine, const std::string& portName) {
  std::string device = machine.PortDevice(portName);
  if (device.empty()) throw SerialPortError("Port stampaca \"" + portName + "\" ne postoji!");
  return device;
}

}  // namespace

TFormFPDef::TFormFPDef(const IniLink& settings, const MachineSettings& machine, PortOpening opening) : port_(line_) {
  line_.Close();
  const std::string portName = settings.PortFP();
  if (NamesComPort(portName)) {
    // The device lookup comes before the opening choice, so an unmapped name throws even when
    // deferred.
    line_.SetDevice(DeviceOf(machine, portName));
    if (opening == PortOpening::AtConstruction) line_.Open();
  } else {
    line_.SetDevice(DeviceOf(machine, "COM1"));
  }
}

}  // namespace kalvento
