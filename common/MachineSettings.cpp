#include "MachineSettings.h"

#include <cctype>
#include <cstdlib>

#include "MemIniFile.h"

namespace kalvento {

std::string MachineSettings::DefaultPath() {
  const char* fromEnvironment = std::getenv("KALVENTO_CONF");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return "/etc/kalvento/kalvento.conf";
}

MachineSettings::MachineSettings(std::string path) : path_(std::move(path)) {}

std::string MachineSettings::Value(const std::string& section, const std::string& name) const {
  // Read afresh every time, as the registry is: an edit counts at once.
  return MemIniFile(path_).ReadString(section, name);
}

std::string MachineSettings::PortDevice(const std::string& portName) const {
  if (portName.size() < 4) return {};
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) return {};
  }
  long number = 0;
  for (size_t i = 3; i < portName.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(portName[i]))) return {};
    number = number * 10 + (portName[i] - '0');
    if (number > 999) return {};
  }
  if (number < 1) return {};
  const std::string canonical = "COM" + std::to_string(number);
  if (std::string device = Value("Ports", canonical); !device.empty()) return device;
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::string MachineSettings::AnsiCodePage() const {
  std::string codePage = Kalvento("AnsiCodePage");
  return codePage.empty() ? "CP1250" : codePage;
}

}  // namespace kalvento
