// Cp1250: the printer's single-byte text (Windows-1250) to and from UTF-8.
//
// The printer stores and prints texts as the bytes the host sent; the
// simulator's journal, state file and control channel are UTF-8. The mapping
// is exact both ways: the five bytes Windows-1250 leaves undefined map to the
// code points of the same value (U+0081 ...), so a state file written and read
// back gives the very bytes the host sent (the host's CodePage gives U+FFFD
// for them, and the simulator shares no code with the host on purpose:
// sim/README.md). Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace kalvento::sim {

// Printer bytes → UTF-8; never fails.
std::string Cp1250ToUtf8(std::string_view bytes);
// UTF-8 → printer bytes; characters Windows-1250 lacks, and malformed UTF-8,
// become '?'.
std::string Utf8ToCp1250(std::string_view utf8);

}  // namespace kalvento::sim
