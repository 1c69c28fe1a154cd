/*
 * Turns the six status bytes into text from two constant tables. The single lookups check their
 * indexes and give an empty string outside the tables, while the name list and the hex text walk a
 * whole reply and build new strings, so calls share no changing state.
 */
#include "StatusNames.h"

#include <cstdio>

namespace kalvento {
namespace {

constexpr const char* kCaptions[6] = {"0 - General",  "1 - General",      "2 - General",
                                      "3 - Switches", "4 - FiscalMemory", "5 - FiscalMem"};

// Indexed [byte][bit] with bit 0 first, so moving an entry within its row gives the name to
// another bit.
constexpr const char* kBits[6][6] = {
    {"#SyntaxError", "#InvalidCmd", "DateTime Not Set", "Display Not Conn", "#PrintingMech", "GeneralError#"},
    {"MathOverflow", "#ExecDisable", "#EmergencyClr", "#3 NotUsed", "#RamDestroyed", "CoverOpen"},
    {"#NoPaper", "PaperNearEnd", "NoPaperJrnl", "FiscReceiptOpen", "PapNearEndJrnl", "NonFiscOpen"},
    {"1-AutoCut", "Jrnl 100% height", "TransparentDsp", "Baud Low", "4 NotUsed", "5 NotUsed"},
    {"*FMWriteError", "1 NotUsed", "NoFModule", "FMem <50", "*FMemFull", "FMemAll*"},
    {"*FMemRO", "FMemFrmt", "*2 NotUsed", "IsFiscalized", "TaxProgramm", "SerialProgramm"},
};

}  // namespace

const char* StatusByteCaption(int byte) { return byte >= 0 && byte < 6 ? kCaptions[byte] : ""; }

const char* StatusBitName(int byte, int bit) {
  return byte >= 0 && byte < 6 && bit >= 0 && bit < 6 ? kBits[byte][bit] : "";
}

// Stops at bit 5, so a status byte of 0x88 yields only the name of bit 3.
std::vector<std::string> SetStatusBitNames(const std::array<std::uint8_t, 6>& status) {
  std::vector<std::string> names;
  for (int byte = 0; byte < 6; ++byte) {
    for (int bit = 0; bit < 6; ++bit) {
      if ((status[static_cast<std::size_t>(byte)] >> bit) & 1) names.emplace_back(StatusBitName(byte, bit));
    }
  }
  return names;
}

std::string StatusHex(const std::array<std::uint8_t, 6>& status) {
  std::string text;
  for (const std::uint8_t byte : status) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
    text += digits;
  }
  return text;
}

}  // namespace kalvento
