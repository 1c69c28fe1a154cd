// The small rules of the close and the exports: names, period bounds, the
// closing time, the Z reply's figures, the module code and ExtraABCR.
#include "ZetsRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "LinkError.h"

namespace kalvento {
namespace {

// The last constructor value turns on the date suffix, which is the first ten characters of the
// closing time. Sequence 17 of terminal 003 gives ZA00317.xml without it and
// ZC00317_2009-03-14.xml with it.
TEST(ExportNamesTest, NamesOfTerminal003Sequence17) {
  const ExportNames shortNames{"003", 17, "2009-03-14 21:30:05", false};
  const ExportNames longNames{"003", 17, "2009-03-14 21:30:05", true};
  EXPECT_EQ(shortNames.Day("ZA"), "ZA00317.xml");
  EXPECT_EQ(longNames.Day("ZC"), "ZC00317_2009-03-14.xml");
  EXPECT_EQ(shortNames.MrsArticles(), "EX2009-03-14_901_ZA_00317.xml");
  EXPECT_EQ(longNames.MrsDay(), "ZZ2009-03-14_901_ZZ_00317.xml") << "MRS names carry the date anyway";
  EXPECT_EQ(shortNames.Cards(), "CC003_17.xml");
  EXPECT_EQ(longNames.Cards(), "CC003_17_2009-03-14.xml");
  EXPECT_EQ(longNames.Plain("ZAS"), "ZAS00317.xml") << "period and open-day files have no date";
  EXPECT_EQ(ReceiptExportName("003", 4711), "ZR0034711.xml");
}

TEST(ExportNamesTest, ANameThatWouldLeaveTheAnswerFolderIsRefused) {
  // The explicit length 8 keeps the zero byte and the text behind it in the string. Built from the
  // bare literal, the name would end at "ZA" and the case would test something else.
  for (const std::string& name :
       std::vector<std::string>{"../ZA1.xml", "a/b.xml", "..", ".", "", std::string("ZA\0x.xml", 8)}) {
    EXPECT_THROW(CheckExportFileName(name), LinkError) << name;
  }
  // Two dots inside a longer name are harmless, as they name no parent folder, so the check must
  // not refuse every name that contains "..".
  EXPECT_NO_THROW(CheckExportFileName("ZA 00317..xml"));
}

TEST(PeriodTest, BoundsHoldEveryClosingTimeOfTheLastDate) {
  const PeriodBounds march = PeriodOf("010309", "310309");
  EXPECT_EQ(march.lower, "2009-03-01");
  // The upper bound is the last date with a "0" appended, made for comparing text. At the eleventh
  // character a closing time has a blank, which sorts before "0", so 2009-03-31 23:59:59 is still
  // inside, while 2009-04-01 already differs at the month.
  EXPECT_EQ(march.upper, "2009-03-310");
  auto inside = [&march](const std::string& t) { return t >= march.lower && t <= march.upper; };
  EXPECT_TRUE(inside("2009-03-01 00:00:00"));
  EXPECT_TRUE(inside("2009-03-31 23:59:59"));
  EXPECT_FALSE(inside("2009-04-01 00:00:05"));
  EXPECT_FALSE(inside("2009-02-28 23:59:59"));
}

TEST(PeriodTest, ADateThatIsNotSixDigitsIsRefused) {
  // Each bad text is tried as the first and as the last date, so neither argument can go
  // unchecked.
  for (const char* bad : {"", "1309", "0103090", "01-309", "ab0309"}) {
    EXPECT_THROW(PeriodOf(bad, "310309"), LinkError) << bad;
    EXPECT_THROW(PeriodOf("010309", bad), LinkError) << bad;
  }
}

TEST(ClosingTimeTest, PrinterClockAndTheUnreadableClock) {
  EXPECT_EQ(FormatClosingTime(LocalTime{2009, 3, 14, 21, 5, 9, 0}), "2009-03-14 21:05:09");
  // A default LocalTime stands for a clock that could not be read and is written as the zero date
  // of Delphi's TDateTime.
  EXPECT_EQ(FormatClosingTime(LocalTime{}), "1899-12-30 00:00:00");
}

// Plays the printer's reply as a lookup by field index. The list is moved into the closure, so the
// function stays valid after this call, and an index outside the list gives an empty text, which
// makes a missing field look like an empty one.
std::function<std::string(int)> Reply(std::vector<std::string> fields) {
  return [fields = std::move(fields)](int k) {
    return k >= 0 && k < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(k)] : std::string();
  };
}

TEST(ZReportTest, FiguresAreHundredthsConvertedExactly) {
  // Field 1 is the total and group i is read from field i + 2, so "1000000" in field 5 becomes
  // taxGroups[3], 10000.00.
  const ZReport z = ZReport::FromReply(Reply({"0", "1234567", "0", "0", "0", "1000000", "234567", "0", "0", "0", "0"}));
  EXPECT_EQ(z.total.Format(2), "12345.67");
  EXPECT_EQ(z.taxGroups[3].Format(2), "10000.00");
  EXPECT_EQ(z.taxGroups[4].Format(2), "2345.67");
  EXPECT_TRUE(z.taxGroups[0].IsZero());
  EXPECT_TRUE(z.taxGroups[8].IsZero());
  // Values a double would not carry to the last hundredth.
  EXPECT_EQ(
      ZReport::FromReply(Reply({"9", "99999999999999", "1", "0", "0", "0", "0", "0", "0", "0", "-5"})).total.Format(2),
      "999999999999.99");
}

TEST(ZReportTest, TheReportNumberIsFieldZeroAndMayBeMissing) {
  // Zero is a real report number and differs from nullopt. A bad number does not throw, unlike a
  // bad amount.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"41", 41}, {"0", 0}, {"", std::nullopt}, {"x1", std::nullopt}, {"-3", std::nullopt}};
  for (const auto& [field, number] : cases) {
    EXPECT_EQ(ZReport::FromReply(Reply({field, "100", "0", "0", "0", "0", "0", "0", "0", "0", "0"})).number, number)
        << field;
  }
}

TEST(SecondBeforeTest, AcrossMinutesDaysMonthsAndYears) {
  const std::vector<std::pair<LocalTime, std::string>> cases = {
      {LocalTime{2009, 3, 14, 21, 5, 9, 0}, "2009-03-14 21:05:08"},
      {LocalTime{2009, 3, 14, 21, 5, 0, 0}, "2009-03-14 21:04:59"},
      {LocalTime{2009, 3, 1, 0, 0, 0, 0}, "2009-02-28 23:59:59"},
      {LocalTime{2024, 3, 1, 0, 0, 0, 0}, "2024-02-29 23:59:59"},
      {LocalTime{2025, 1, 1, 0, 0, 0, 0}, "2024-12-31 23:59:59"},
      {LocalTime{}, "1899-12-30 00:00:00"},
  };
  // 1 March steps back to the 28th in 2009 but to the 29th in the leap year 2024. The default
  // moment comes back unchanged.
  for (const auto& [moment, before] : cases) EXPECT_EQ(FormatClosingTime(SecondBefore(moment)), before);
}

TEST(ZReportTest, AFieldThatIsNotANumberNamesItself) {
  const std::vector<std::vector<std::string>> replies = {
      {"1", "12.50", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
      {"1", "100", "0", "0", "0", "x", "0", "0", "0", "0", "0"},
      {"1", "100", "0", "0", "0", "0", "0", "0", "0", "0"},  // field 10 missing
      {"1", "", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
  };
  for (const auto& reply : replies) {
    // Amounts must be whole hundredths, so "12.50" is refused, and an empty or missing amount is
    // not taken as zero.
    EXPECT_THROW(ZReport::FromReply(Reply(reply)), LinkError);
  }
  try {
    ZReport::FromReply(Reply(replies[1]));
  } catch (const LinkError& e) {
    // The message counts fields from zero like the reply does: the "x" sits at index 5.
    EXPECT_NE(std::string(e.what()).find("polje 5"), std::string::npos) << e.what();
  }
}

TEST(FiscalModuleCodeTest, CharactersThreeToEightOfTheDeviceNumber) {
  EXPECT_EQ(FiscalModuleCode("DT554412"), 554412);
  // Characters three to eight are "000007", so the leading zeros drop out and the "1234" behind
  // them is ignored.
  EXPECT_EQ(FiscalModuleCode("DT0000071234"), 7);
  EXPECT_EQ(FiscalModuleCode("DT1234"), 1234);
  // Nothing but digits may follow the prefix: a blank or a minus sign, which a number parser might
  // accept, is refused too.
  for (const char* bad : {"", "DT", "DT55A412", "DT 54412", "DT-12345"}) {
    EXPECT_THROW(FiscalModuleCode(bad), LinkError) << bad;
  }
}

TEST(ExtraAbcrTest, OnlyAFourthItemDKeepsTheReceiptXml) {
  struct Case {
    const char* setting;
    bool keeps;
  };
  // Blanks after the commas and items after the fourth do not matter, but the letter must be a
  // capital D.
  for (const Case c : {Case{"N,N,N,D", true}, Case{"N, N, N, D", true}, Case{"N,N,N,N", false}, Case{"D,D,D", false},
                       Case{"", false}, Case{"N,N,N,D,N", true}, Case{"N,N,N,d", false}}) {
    EXPECT_EQ(ReceiptKeepsXml(c.setting), c.keeps) << c.setting;
  }
}

}  // namespace
}  // namespace kalvento
