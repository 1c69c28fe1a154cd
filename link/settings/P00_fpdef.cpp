#include "P00_fpdef.h"

#include <cctype>

namespace kalvento {
namespace {

bool NamesComPort(const std::string& name) {
  if (name.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
  }
  return true;
}

std::string DeviceOf(const MachineSettings& machine, const std::string& portName) {
  std::string device = machine.PortDevice(portName);
  if (device.empty()) throw SerialPortError("Port stampaca \"" + portName + "\" ne postoji!");
  return device;
}

}  // namespace

TFormFPDef::TFormFPDef(const IniLink& settings, const MachineSettings& machine, PortOpening opening)
    : port_(line_) {
  line_.Close();
  const std::string portName = settings.PortFP();
  if (NamesComPort(portName)) {
    line_.SetDevice(DeviceOf(machine, portName));
    if (opening == PortOpening::AtConstruction) line_.Open();
  } else {
    line_.SetDevice(DeviceOf(machine, "COM1"));
  }
}

}  // namespace kalvento
