// InboundQueue: the requests waiting in the inbound folder, counted the way
// the status shows them.
//
// Counts the plain, visible files whose names start with one of the four
// kinds ("ABC_", "ART-", "TXT_", "CMD_" in any letter case); a request the
// work pass has taken up has its hidden claimed name and is no longer
// waiting. Never throws: a missing or unreadable folder counts as empty.
// Thread-safe (reads the folder only).
#pragma once

#include <cstdint>
#include <string>

#include "StatusSnapshot.h"

namespace kalvento {

// `nowEpoch`: seconds since 1970, for the oldest file's age.
StatusSnapshot::Queue CountWaiting(const std::string& folder, std::int64_t nowEpoch);

}  // namespace kalvento
