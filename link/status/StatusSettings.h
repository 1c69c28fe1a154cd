// StatusSettings: the machine settings' [Status] section, which says how a
// till shows itself to the outside (read afresh at every use, like every
// machine setting):
//
//   [Status]
//   StuckAfter=120            seconds without a change of state, with work, before
//                             the link counts as stuck (Brovinta --status, the hook)
//   MetricsFile=Logs/kalvento.prom   the metrics file; relative to Local_Install_Dir
//   OnEvent=/usr/local/bin/till-event   a program started on every event (absent: none)
//   OnEventTimeout=10         seconds the program may run before it is killed
//
// A number that is missing, not a whole number or not positive reads as its
// default. Pure functions over MachineSettings; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "MachineSettings.h"

namespace kalvento {

struct StatusSettings {
  static constexpr std::int64_t kDefaultStuckAfterSeconds = 120;
  static constexpr const char* kDefaultMetricsFile = "Logs/kalvento.prom";
  static constexpr std::chrono::seconds kDefaultHookLimit{10};

  std::int64_t stuckAfterSeconds = kDefaultStuckAfterSeconds;
  std::string metricsFile;  // the whole path
  std::string onEvent;      // empty: no hook
  std::chrono::seconds hookLimit = kDefaultHookLimit;

  static StatusSettings From(const MachineSettings& machine);
};

}  // namespace kalvento
