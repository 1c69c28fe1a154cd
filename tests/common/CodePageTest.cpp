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
  EXPECT_EQ(Utf8ToCodePage("a€b"),
            "a\x80"
            "b");  // the euro sign exists in CP1250
  EXPECT_EQ(Utf8ToCodePage("a日b"), "a?b");
  EXPECT_EQ(Utf8ToCodePage("a\xFF"
                           "b"),
            "a?b");
  EXPECT_EQ(CodePageToUtf8("\x98"), "\xEF\xBF\xBD");  // undefined in CP1250
}

// ASCII runs are copied past iconv where the code page keeps ASCII as it
// is; what lies between them converts exactly as before, and a code page
// that does not keep ASCII converts every byte.
TEST(CodePage, AsciiBetweenOtherCharactersConvertsAsTheWholeText) {
  const std::string utf8 =
      "  12.50 \xC4\x8C"
      "evap\xC4\x8Di\xC4\x87 \xE6\x97\xA5\xC5\xA0x\xFF"
      "y   ";
  EXPECT_EQ(Utf8ToCodePage(utf8),
            "  12.50 \xC8"
            "evap\xE8i\xE6 ?\x8Ax?y   ");
  EXPECT_EQ(CodePageToUtf8("  \xC8"
                           "evap\xE8i\xE6 \x98x"),
            "  \xC4\x8C"
            "evap\xC4\x8Di\xC4\x87 \xEF\xBF\xBDx");
  EXPECT_EQ(Utf8ToCodePage("AB \xC4\x8C", "UTF-16LE"), std::string("A\0B\0 \0\x0C\x01", 8));
  EXPECT_EQ(Utf8ToCodePage("A\xC4\x8C"
                           "B",
                           "IBM037"),
            "\xC1?\xC2");
  EXPECT_EQ(Utf8ToCodePage("A", "UTF-16").size(), 4u) << "the byte-order mark, then the character";
}

TEST(CodePage, UnknownCodePageIsReported) { EXPECT_THROW(Utf8ToCodePage("x", "NO-SUCH-PAGE"), std::invalid_argument); }

}  // namespace
TEST(CodePage, Utf8IsToldFromASingleByteCodePage) {
  for (const char* valid : {"", "Kasa", "Čačak Đurđevac", "\xEF\xBB\xBF[x]", "\xF0\x9F\x98\x80"}) {
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  }
  // CP1250 text, a stray continuation, an overlong "/", a surrogate, beyond U+10FFFF, cut short.
  for (const char* invalid : {"\xC8"
                              "a\xE8"
                              "ak",
                              "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC4"}) {
    EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
  }
}

}  // namespace kalvento
