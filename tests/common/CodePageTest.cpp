/*
 * Converts text between UTF-8 and a code page, CP1250 unless another is named; what has no
 * counterpart becomes a replacement character.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

TEST(CodePage, SerbianLatinRoundTripsThroughCp1250) {
  const std::string utf8 = "Čačak šđžćČŠĐŽĆ";
  const std::string ansi = Utf8ToCodePage(utf8);
  // One byte per character: 14 letters and a space.
  EXPECT_EQ(ansi.size(), 15u);
  EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xC8);  // Č
  EXPECT_EQ(CodePageToUtf8(ansi), utf8);
}

TEST(CodePage, UnmappableAndInvalidInputKeepsTheTextShape) {
  // Split so that b is not read as another hex digit.
  EXPECT_EQ(Utf8ToCodePage("a€b"), "a\x80" "b");  // the euro sign exists in CP1250
  EXPECT_EQ(Utf8ToCodePage("a日b"), "a?b");
  EXPECT_EQ(Utf8ToCodePage("a\xFF" "b"), "a?b");
  EXPECT_EQ(CodePageToUtf8("\x98"), "\xEF\xBF\xBD");  // undefined in CP1250
}

TEST(CodePage, UnknownCodePageIsReported) {
  EXPECT_THROW(Utf8ToCodePage("x", "NO-SUCH-PAGE"), std::invalid_argument);
}

}  // namespace
}  // namespace kalvento
