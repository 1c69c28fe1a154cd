/*
 * Decides from a snapshot and a time whether the link is stuck, and words the verdict.
 */
#include "StuckCheck.h"

namespace kalvento {

std::optional<std::string> StuckVerdict(const StatusSnapshot& status, std::int64_t nowEpoch,
                                        std::int64_t limitSeconds) {
  const std::int64_t unchanged = nowEpoch - status.stateSinceEpoch;
  const bool idle = status.state == link_state::kIdle;
  // Idle counts as work only with an old enough file, so a file just arrived after hours of idling
  // raises nothing.
  const bool work = !idle || (status.queue.waiting > 0 && status.queue.oldestAgeSeconds > limitSeconds);
  if (!work || unchanged <= limitSeconds) return std::nullopt;
  return "Brovinta is STUCK: \"" + status.state + "\" for " + std::to_string(unchanged) + " s with " +
         std::to_string(status.queue.waiting) + " files waiting (limit " + std::to_string(limitSeconds) + " s)";
}

}  // namespace kalvento
