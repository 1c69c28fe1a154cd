/*
 * Reads the [Status] section into a StatusSettings, putting defaults where a value is unusable.
 */
#include "StatusSettings.h"

#include <charconv>

namespace kalvento {
namespace {

// from_chars must consume the whole text, so "120s" and "" fall back, as do 0, negatives and
// overflow.
std::int64_t PositiveOr(const std::string& text, std::int64_t fallback) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

}  // namespace

StatusSettings StatusSettings::From(const MachineSettings& machine) {
  StatusSettings settings;
  settings.stuckAfterSeconds = PositiveOr(machine.Value("Status", "StuckAfter"), kDefaultStuckAfterSeconds);
  std::string metrics = machine.Value("Status", "MetricsFile");
  if (metrics.empty()) metrics = kDefaultMetricsFile;
  // front() needs a non-empty text, which the default above ensures.
  settings.metricsFile = metrics.front() == '/' ? metrics : machine.Kalvento("Local_Install_Dir") + "/" + metrics;
  settings.onEvent = machine.Value("Status", "OnEvent");
  settings.hookLimit =
      std::chrono::seconds(PositiveOr(machine.Value("Status", "OnEventTimeout"), kDefaultHookLimit.count()));
  return settings;
}

}  // namespace kalvento
