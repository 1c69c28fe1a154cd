// ASCII case: only the 26 letters change; other bytes, UTF-8 among them,
// stay as they are.
#include <gtest/gtest.h>

#include <string>

#include "AsciiText.h"

namespace kalvento {
namespace {

TEST(AsciiText, UpperChangesOnlyTheAsciiLetters) {
  const struct {
    std::string text;
    std::string upper;
  } cases[] = {
      {"", ""},
      {"abc_1.mlx", "ABC_1.MLX"},
      {"Art-N", "ART-N"},
      {"az[`{AZ@", "AZ[`{AZ@"},  // the neighbours of the letters stay
      {"\xC4\x8D"
       "aj.csv",
       "\xC4\x8D"
       "AJ.CSV"},  // "čaj": UTF-8 bytes untouched
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiUpper(c.text), c.upper) << c.text;
}

TEST(AsciiText, EqualIgnoringCaseComparesAsciiLettersAlone) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Dtm_Tran", "DTM_TRAN", true},
      {"com", "COM", true},
      {"COM1", "COM", false},
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit, but are no letters
      {"\xC4\x8D", "\xC4\x8C", false},  // "č" and "Č" are not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace kalvento
