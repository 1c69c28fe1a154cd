// Money and quantities of the simulated printer as whole numbers: money in
// hundredths, quantities in thousandths. No floating point anywhere.
// Apart from the host's Currency on purpose, so a rounding fault in the link
// cannot hide behind the same fault in the printer (sim/README.md).
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvento::sim {

// The printer's bound on a line and on a receipt: 9 900 000.00.
inline constexpr std::int64_t kMaxAmountHundredths = 990'000'000;
// Largest quantity accepted: 999 999.999, so that price × quantity stays far
// inside 64 bits.
inline constexpr std::int64_t kMaxQuantityThousandths = 999'999'999;

// "12.50", "12.5", "12" (and "-3.00" when `allowSign`) → hundredths.
// nullopt for more than two decimals, any other character, an empty text, or
// more than ten whole digits.
std::optional<std::int64_t> ParseHundredths(std::string_view text, bool allowSign = false);
// "2", "1.5", "0.333" → thousandths; nullopt for more than three decimals or
// anything malformed.
std::optional<std::int64_t> ParseThousandths(std::string_view text);

// 1250 → "12.50", -5 → "-0.05".
std::string FormatHundredths(std::int64_t hundredths);
// 2000 → "2.000".
std::string FormatThousandths(std::int64_t thousandths);

// price × quantity rounded half up to hundredths: 3.00 × 0.333 → 1.00,
// 2.35 × 0.5 → 1.18. Both arguments non-negative and within the bounds above.
constexpr std::int64_t LineAmount(std::int64_t priceHundredths, std::int64_t quantityThousandths) {
  return (priceHundredths * quantityThousandths + 500) / 1000;
}

}  // namespace kalvento::sim
