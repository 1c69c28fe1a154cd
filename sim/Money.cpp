/*
 * Converts between decimal text and scaled whole numbers with digit arithmetic alone. The four
 * public functions only fix the number of decimals, two or three, for one shared parser and one
 * shared formatter.
 */
#include "Money.h"

namespace kalvento::sim {
namespace {

// Whole digits accepted before the point; ten keep every product in range.
constexpr std::size_t kMaxWholeDigits = 10;

std::optional<std::int64_t> ParseScaled(std::string_view text, int decimals, bool allowSign) {
  bool negative = false;
  if (allowSign && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Digits are required before the point and, if there is one, after it, so "", ".5", "5." and a
  // lone "-" are refused, not read as zero.
  if (whole.empty() || whole.size() > kMaxWholeDigits) return std::nullopt;
  if (point != std::string_view::npos && (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals)))
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Runs once per decimal even where the text has fewer digits, which fills in the zeros: "12.5"
  // with two decimals goes 12, 125, 1250.
  for (int i = 0; i < decimals; ++i) {
    value *= 10;
    if (static_cast<std::size_t>(i) < fraction.size()) {
      const char c = fraction[static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return std::nullopt;
      value += c - '0';
    }
  }
  return negative ? -value : value;
}

std::string FormatScaled(std::int64_t value, int decimals) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  // Pads until one digit is left for the place before the point: 5 with two decimals becomes
  // "005", then "0.05".
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return negative ? "-" + digits : digits;
}

}  // namespace

std::optional<std::int64_t> ParseHundredths(std::string_view text, bool allowSign) {
  return ParseScaled(text, 2, allowSign);
}
std::optional<std::int64_t> ParseThousandths(std::string_view text) { return ParseScaled(text, 3, false); }
std::string FormatHundredths(std::int64_t hundredths) { return FormatScaled(hundredths, 2); }
std::string FormatThousandths(std::int64_t thousandths) { return FormatScaled(thousandths, 3); }

}  // namespace kalvento::sim
