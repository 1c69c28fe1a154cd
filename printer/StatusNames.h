// The names of the FP-550's status bytes and bits, as a technician reads them.
// Constant tables; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvento {

// Caption of status byte i (0..5), e.g. "0 - General".
const char* StatusByteCaption(int byte);
// Name of bit j (0..5) of status byte i (0..5), e.g. "#SyntaxError".
const char* StatusBitName(int byte, int bit);

// The names of the bits set in the six status bytes of a reply (bits 0..5 of
// each; the always-set bit 7 is not one), byte by byte.
std::vector<std::string> SetStatusBitNames(const std::array<std::uint8_t, 6>& status);

// The six status bytes as twelve hex digits, as the error texts show them.
std::string StatusHex(const std::array<std::uint8_t, 6>& status);

}  // namespace kalvento
