// StuckCheck: when a running link counts as stuck, the one rule that
// `Brovinta --status` and the event hook share.
//
// Stuck: the state has not changed for longer than `limitSeconds` while
// there is work: a request under way, the printer waited for, or files
// waiting in the inbound folder at least that long. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "StatusSnapshot.h"

namespace kalvento {

// nullopt while the link moves; else the verdict's line:
// `Brovinta is STUCK: "STATE" for N s with M files waiting (limit L s)`.
// `status.queue` must be as counted at `nowEpoch` (or aged to it).
std::optional<std::string> StuckVerdict(const StatusSnapshot& status, std::int64_t nowEpoch, std::int64_t limitSeconds);

}  // namespace kalvento
