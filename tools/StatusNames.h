// The names of the FP-550's status bytes and bits, as a technician reads them.
// Constant tables; thread-safe.
#pragma once

namespace kalvento {

// Caption of status byte i (0..5), e.g. "0 - General".
const char* StatusByteCaption(int byte);
// Name of bit j (0..5) of status byte i (0..5), e.g. "#SyntaxError".
const char* StatusBitName(int byte, int bit);

}  // namespace kalvento
