/*
 * Checks Currency as an exact amount counted in ten-thousandths, so 12.5 is 125000 units. Parse
 * gives a value or an empty optional, and the other tests build their amounts from it. Two rules
 * run through the cases: rounding takes a half away from zero, while MulCut and Truncated drop
 * digits towards zero.
 */
#include "Currency.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

struct ParseCase {
  const char* text;
  std::int64_t units;
};

TEST(Currency, ParsesExactDecimalText) {
  const ParseCase cases[] = {
      {"12.5", 125000}, {"-2", -20000},
      {"0.001", 10},    {"+3", 30000},
      {" 7. ", 70000},  {".5", 5000},
      {"0.00005", 1},   {"0.00004", 0},
      {"-0.00005", -1}, {"9900000.00", 99000000000},
      {"0.0001", 1},    {"123456789012.3456", 1234567890123456},
  };
  for (const auto& c : cases) {
    const auto value = Currency::Parse(c.text);
    // Stops the test here, since reading an empty optional on the next line would be undefined.
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->Units(), c.units) << c.text;
  }
}

TEST(Currency, RefusesWhatIsNotANumber) {
  // The last text has twenty digits, more than 64 bits hold once scaled to units.
  for (const char* text : {"", " ", "-", ".", "1.2.3", "1,5", "12a", "1e5", "99999999999999999999"}) {
    EXPECT_FALSE(Currency::Parse(text).has_value()) << text;
  }
}

TEST(Currency, FormatsWithFixedAndShortestDecimals) {
  const auto v = [](const char* t) { return *Currency::Parse(t); };
  EXPECT_EQ(v("12.5").Format(2), "12.50");
  EXPECT_EQ(v("1.005").Format(2), "1.01");
  EXPECT_EQ(v("-1.005").Format(2), "-1.01");
  EXPECT_EQ(v("0.3335").Format(3), "0.334");
  EXPECT_EQ(v("2").Format(3), "2.000");
  // An amount that rounds to zero loses its minus sign.
  EXPECT_EQ(v("-0.001").Format(2), "0.00");
  EXPECT_EQ(v("2").FormatShortest(), "2");
  EXPECT_EQ(v("1.500").FormatShortest(), "1.5");
  EXPECT_EQ(v("0.333").FormatShortest(), "0.333");
  EXPECT_EQ(v("-0.25").FormatShortest(), "-0.25");
  EXPECT_EQ(Currency().FormatShortest(), "0");
}

TEST(Currency, MultiplicationCutsToFourDecimals) {
  const auto v = [](const char* t) { return *Currency::Parse(t); };
  EXPECT_EQ(v("3").MulCut(v("1.005")).Format(4), "3.0150");
  EXPECT_EQ(v("0.333").MulCut(v("0.333")).Format(4), "0.1108");  // 0.110889 cut
  EXPECT_EQ(v("-0.333").MulCut(v("0.333")).Format(4), "-0.1108");
  // In units this is 99000000000 times 9999990, about 9.9e17 before the division by 10000, still
  // within 64 bits.
  EXPECT_EQ(v("9900000").MulCut(v("999.999")).Format(2), "9899990100.00");
}

TEST(Currency, RoundsAndCutsAndConvertsPrinterHundredths) {
  EXPECT_EQ(Currency::FromHundredths(12345).Format(2), "123.45");
  EXPECT_EQ(Currency::Parse("1.005")->Hundredths(), 101);
  // 10049 units are 100.49 hundredths, just below the half, so 100.
  EXPECT_EQ(Currency::Parse("1.0049")->Hundredths(), 100);
  EXPECT_EQ(Currency::Parse("2.349")->Truncated(2).Format(2), "2.34");
  EXPECT_EQ(Currency::Parse("-2.349")->Truncated(2).Format(2), "-2.34");
  EXPECT_EQ(Currency::Parse("1.175")->Rounded(2).Format(4), "1.1800");
}

}  // namespace
}  // namespace kalvento
