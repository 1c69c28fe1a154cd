/*
 * Does decimal arithmetic on whole ten-thousandths, so no step meets a binary fraction. Text is
 * parsed into that count, and rounding, cutting and printing all work by taking the remainder
 * against a power of ten. Rounding has one helper, which the hundredths, the formatted text and
 * the rounded value share, so they agree on halves.
 */
#include "Currency.h"

#include <cstdlib>

namespace kalvento {
namespace {

// 128-bit products keep money exact before a cut; pedantic mode needs the marker.
__extension__ typedef __int128 Wide;

constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000};

// Whole part limit: the largest value whose ten-thousandths still fit.
constexpr std::int64_t kMaxWhole = INT64_MAX / Currency::kScale - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The remainder carries the sign of `units`, so halves move away from zero on both sides. With two
// decimals the step is 100: 12345 leaves 45 and gives 12300, while -12350 leaves -50 and gives
// -12400. With four decimals the step is 1 and nothing changes.
std::int64_t RoundUnits(std::int64_t units, int decimals) {
  const std::int64_t step = kPowers[4 - decimals];
  const std::int64_t rest = units % step;
  std::int64_t result = units - rest;
  if (2 * (rest < 0 ? -rest : rest) >= step) result += units < 0 ? -step : step;
  return result;
}

int ClampDecimals(int decimals) { return decimals < 0 ? 0 : (decimals > 4 ? 4 : decimals); }

}  // namespace

std::optional<Currency> Currency::Parse(std::string_view text) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  if (i == end) return std::nullopt;

  bool negative = false;
  if (text[i] == '-' || text[i] == '+') {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  bool roundUp = false;
  bool anyDigit = false;
  bool seenPoint = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (seenPoint) return std::nullopt;
      seenPoint = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    const int digit = c - '0';
    if (!seenPoint) {
      whole = whole * 10 + digit;
      // Tested after each digit, so the next multiplication by ten starts from a value small
      // enough not to overflow.
      if (whole > kMaxWhole) return std::nullopt;
    } else if (fractionDigits < 4) {
      fraction = fraction * 10 + digit;
      ++fractionDigits;
    } else if (fractionDigits == 4) {
      // The fifth decimal decides the rounding; later ones cannot change it.
      roundUp = digit >= 5;
      ++fractionDigits;
    }
  }
  if (!anyDigit) return std::nullopt;
  // Scales a short fraction up to ten-thousandths: ".5" has one digit, so 5 becomes 5000.
  if (fractionDigits < 4) fraction *= kPowers[4 - fractionDigits];
  // The round-up may carry into the whole part: 0.99995 gives 9999 + 1, which is 1.0000.
  std::int64_t units = whole * kScale + fraction + (roundUp ? 1 : 0);
  return Currency(negative ? -units : units);
}

std::int64_t Currency::Hundredths() const { return RoundUnits(units_, 2) / 100; }

std::string Currency::Format(int decimals) const {
  decimals = ClampDecimals(decimals);
  const std::int64_t rounded = RoundUnits(units_, decimals);
  const std::int64_t magnitude = rounded < 0 ? -rounded : rounded;
  // The sign is taken after rounding, so -0.004 with two decimals prints "0.00".
  std::string text = rounded < 0 ? "-" : "";
  text += std::to_string(magnitude / kScale);
  if (decimals > 0) {
    // Adding the scale keeps leading zeros: 50 becomes 10050, then "0050".
    std::string fraction = std::to_string(magnitude % kScale + kScale).substr(1);  // four digits
    text += '.';
    text.append(fraction, 0, static_cast<size_t>(decimals));
  }
  return text;
}

std::string Currency::FormatShortest() const {
  std::string text = Format(4);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

Currency Currency::Rounded(int decimals) const { return Currency(RoundUnits(units_, ClampDecimals(decimals))); }

Currency Currency::Truncated(int decimals) const {
  const std::int64_t step = kPowers[4 - ClampDecimals(decimals)];
  return Currency(units_ - units_ % step);
}

Currency Currency::MulCut(Currency other) const {
  // The product has eight decimals; 128 bits keep it exact before the cut.
  const Wide product = static_cast<Wide>(units_) * other.units_;
  return Currency(static_cast<std::int64_t>(product / kScale));
}

}  // namespace kalvento
