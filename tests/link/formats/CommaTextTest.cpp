/*
 * Checks the comma-separated line format from both sides: one table for the writer, one for the
 * reader, then a round trip through both. The reader accepts more than the writer produces, since
 * unquoted blanks also separate items. The writer must therefore quote whatever the reader would
 * split or drop, and the round trip proves that the two agree.
 */
#include "CommaText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvento {
namespace {

using Values = std::vector<std::string>;

struct WriteCase {
  const char* name;
  Values values;
  std::string line;
};

TEST(CommaText, WritesQuotesOnlyWhereTheReaderNeedsThem) {
  // A single empty value has to be written as two quotes, because an empty line already means no
  // values at all. With two empty values the comma alone tells them apart.
  const WriteCase cases[] = {
      {"plain values", {"1", "0", "HLEB"}, "1,0,HLEB"},
      {"blank inside", {"1", "Beli hleb"}, "1,\"Beli hleb\""},
      {"comma inside (decimal comma)", {"12,50"}, "\"12,50\""},
      {"quote doubled", {"a\"b"}, "\"a\"\"b\""},
      {"control character", {"a\tb"}, "\"a\tb\""},
      {"empty middle value", {"1", "", "3"}, "1,,3"},
      {"empty last value", {"1", ""}, "1,"},
      {"single empty value", {""}, "\"\""},
      {"two empty values", {"", ""}, ","},
      {"no values", {}, ""},
      {"UTF-8 letters need no quotes", {"Šljivović"}, "Šljivović"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteCommaText(c.values), c.line) << c.name;
}

struct ReadCase {
  const char* name;
  std::string line;
  Values values;
};

TEST(CommaText, ReadsThePointOfSaleHabits) {
  // A final comma adds an empty item only when nothing follows it: "1," gives two items, "1, "
  // gives one.
  const ReadCase cases[] = {
      {"plain", "1,0,HLEB,12.50,2", {"1", "0", "HLEB", "12.50", "2"}},
      {"unquoted blank separates", "1,0,Beli hleb,12.50", {"1", "0", "Beli", "hleb", "12.50"}},
      {"quoted blank kept", "1,0,\"Beli hleb\",12.50", {"1", "0", "Beli hleb", "12.50"}},
      {"doubled quote", "\"a\"\"b\"", {"a\"b"}},
      {"empty between commas", "1,0,x,,2", {"1", "0", "x", "", "2"}},
      {"comma at the end adds one", "1,", {"1", ""}},
      {"comma then blank at the end adds none", "1, ", {"1"}},
      {"leading blanks and tabs skipped", "  \t1, 2", {"1", "2"}},
      {"blank before the comma", "1 ,2", {"1", "2"}},
      {"missing closing quote takes the rest", "\"abc, d", {"abc, d"}},
      {"text after a closing quote is a new item", "\"ab\"cd", {"ab", "cd"}},
      {"empty line", "", {}},
      {"only blanks", "   ", {}},
      {"lone comma", ",", {"", ""}},
      {"two quotes", "\"\"", {""}},
      {"NUL separates like a control character", std::string("a\0b", 3), {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCommaText(c.line), c.values) << c.name;
}

TEST(CommaText, ReadingWhatWasWrittenGivesTheValuesBack) {
  // These values hold the characters that separate or quote items, and empty values in each
  // position. The explicit length 10 keeps the text behind the NUL.
  const Values cases[] = {
      {},
      {""},
      {"", ""},
      {"", "", ""},
      {"", "a"},
      {"a", ""},
      {" leading", "trailing ", "  "},
      {"\"", "\"\"", "a,b", "x\r\ny"},
      {std::string("nul\0inside", 10), "\x01", "\x7f"},
      {"Čevapčići 10/1", "12.50", "-3"},
  };
  for (const auto& values : cases) {
    EXPECT_EQ(ReadCommaText(WriteCommaText(values)), values) << WriteCommaText(values);
  }
}

TEST(CommaText, StopsReadingOnceTheLineHasTooManyItems) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "x,";
  // Reading stops one item past the limit, so the caller can tell a line with too many items from
  // one with exactly five.
  EXPECT_EQ(ReadCommaText(line, 5).size(), 6u);
  EXPECT_EQ(ReadCommaText("a,b", 5).size(), 2u);
}

}  // namespace
}  // namespace kalvento
