// ServiceUnit: the link as a systemd service on a till without a screen.
//
// The unit is the project's brovinta.service (built into the installer), with
// the default installation root and machine settings path replaced by those
// of the installation at hand. Enabling it is what `systemctl enable` does
// for a unit with [Install] WantedBy=: a link to the unit in the wanted
// target's ".wants" folder; it works the same whether systemd runs or not
// (an image being prepared, a container, this installer's tests).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InstallPlaces.h"

namespace kalvento {

inline constexpr char kServiceName[] = "brovinta.service";

class ServiceUnitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The template as built into the program.
std::string BrovintaUnitTemplate();

// The unit for `places`. Throws ServiceUnitError when the root or the
// settings path holds a character a unit file cannot carry (blanks, quotes,
// backslashes, control characters).
std::string BrovintaUnit(const std::string& unitTemplate, const InstallPlaces& places);

// The targets of the unit's [Install] WantedBy= lines.
std::vector<std::string> WantedBy(const std::string& unitText);

// A unit of that name installed by the package in the system's own unit
// folders (/usr/lib/systemd/system, /lib/systemd/system).
std::optional<std::string> PackagedUnit();

// True when systemd runs as the machine's service manager.
bool SystemdRunning();

}  // namespace kalvento
