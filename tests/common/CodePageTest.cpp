#include "CodePage.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

TEST(CodePage, SerbianLatinRoundTripsThroughCp1250) {
  const std::string utf8 = "Čačak šđžćČŠĐŽĆ";
  const std::string ansi = Utf8ToCodePage(utf8);
  EXPECT_EQ(ansi.size(), 15u);
  EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xC8);  // Č
  EXPECT_EQ(CodePageToUtf8(ansi), utf8);
}

TEST(CodePage, UnmappableAndInvalidInputKeepsTheTextShape) {
  EXPECT_EQ(Utf8ToCodePage("a€b"), "a\x80" "b");  // the euro sign exists in CP1250
  EXPECT_EQ(Utf8ToCodePage("a日b"), "a?b");
  EXPECT_EQ(Utf8ToCodePage("a\xFF" "b"), "a?b");
  EXPECT_EQ(CodePageToUtf8("\x98"), "\xEF\xBF\xBD");  // undefined in CP1250
}

TEST(CodePage, UnknownCodePageIsReported) {
  EXPECT_THROW(Utf8ToCodePage("x", "NO-SUCH-PAGE"), std::invalid_argument);
}

}  // namespace
TEST(CodePage, Utf8IsToldFromASingleByteCodePage) {
  for (const char* valid : {"", "Kasa", "Čačak Đurđevac", "\xEF\xBB\xBF[x]", "\xF0\x9F\x98\x80"}) {
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  }
  // CP1250 text, a stray continuation, an overlong "/", a surrogate, beyond U+10FFFF, cut short.
  for (const char* invalid : {"\xC8" "a\xE8" "ak", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC4"}) {
    EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
  }
}

}  // namespace kalvento
