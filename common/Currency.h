// Currency: money and quantities as fixed-point numbers with four decimals.
//
// The value is a 64-bit count of ten-thousandths, so every amount the system
// handles (at most 9 900 000.00 per line, quantities with three decimals) is
// exact. Number text is always "." for the decimal point and no thousands
// separator, whatever the locale. Never goes through floating point.
// A plain value type; safe to copy and share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvento {

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromUnits(std::int64_t tenThousandths) { return Currency(tenThousandths); }
  static constexpr Currency FromInteger(std::int64_t whole) { return Currency(whole * kScale); }
  // Printer replies carry money in hundredths: 12345 → 123.45.
  static constexpr Currency FromHundredths(std::int64_t hundredths) { return Currency(hundredths * 100); }

  // Exact parse of "12.5", "-2", "+3", "0.001", ".5", "7."; blanks around the
  // number are allowed. More than four decimals are rounded half away from
  // zero. Empty text, other characters, or a value beyond about 9.2e14 give
  // nullopt.
  static std::optional<Currency> Parse(std::string_view text);

  constexpr std::int64_t Units() const { return units_; }
  // Whole hundredths, rounded half away from zero (the printer's unit).
  std::int64_t Hundredths() const;

  // Exactly `decimals` decimals (0 to 4), rounded half away from zero: "12.50".
  std::string Format(int decimals) const;
  // The shortest form: no trailing zeros and no point for whole values ("2",
  // "1.5", "0.333").
  std::string FormatShortest() const;

  // Rounded half away from zero to `decimals` decimals (0 to 4).
  Currency Rounded(int decimals) const;
  // Cut toward zero to `decimals` decimals (0 to 4).
  Currency Truncated(int decimals) const;
  // The product, cut (not rounded) to four decimals: 3 × 1.005 = 3.015.
  Currency MulCut(Currency other) const;

  constexpr bool IsZero() const { return units_ == 0; }
  constexpr Currency operator-() const { return Currency(-units_); }
  constexpr Currency operator+(Currency o) const { return Currency(units_ + o.units_); }
  constexpr Currency operator-(Currency o) const { return Currency(units_ - o.units_); }
  constexpr Currency& operator+=(Currency o) {
    units_ += o.units_;
    return *this;
  }
  constexpr Currency& operator-=(Currency o) {
    units_ -= o.units_;
    return *this;
  }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  constexpr explicit Currency(std::int64_t units) : units_(units) {}
  std::int64_t units_ = 0;
};

}  // namespace kalvento
