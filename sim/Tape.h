// Tape: what the simulated printer's paper shows for one journal entry, as
// lines of at most 30 columns (UTF-8). Only printed things have lines
// (receipts, reports, cash slips); requests and refusals give none.
// Pure function; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "JsonText.h"

namespace kalvento::sim {

inline constexpr std::size_t kTapeWidth = 30;

std::vector<std::string> TapeLines(const Json& journalEntry);

}  // namespace kalvento::sim
