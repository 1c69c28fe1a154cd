// The open day: found, or opened when there is none.
#include <gtest/gtest.h>

#include "DatabaseFixture.h"
#include "P32_zets.h"

namespace kalvento {
namespace {

using testing::DatabaseFixture;

// Parsing stops at the first character that is not a digit, so "12ab" gives 12 and text without
// leading digits gives 0. Twenty nines exceed 64 bits and must throw instead of wrapping. Six
// digits is a minimum width: 1000000 keeps all seven.
TEST(ZetNumber, ReadsTheLeadingDigitsAndWritesAtLeastSix) {
  EXPECT_EQ(ZetNumber("000041"), 41);
  EXPECT_EQ(ZetNumber("1234567"), 1234567);
  EXPECT_EQ(ZetNumber("12ab"), 12);
  EXPECT_EQ(ZetNumber("x12"), 0);
  EXPECT_EQ(ZetNumber(""), 0);
  EXPECT_THROW(ZetNumber("99999999999999999999"), LinkError);
  EXPECT_EQ(FormatZetId(1), "000001");
  EXPECT_EQ(FormatZetId(42), "000042");
  EXPECT_EQ(FormatZetId(1000000), "1000000");
}

class OpenDay : public DatabaseFixture {
 protected:
  // A null closedAt leaves dtm_tran null, which is what marks a day open. Terminal "001" differs
  // from the "003" of zets_, so a row shows which side inserted it.
  void AddDay(const std::string& zetId, const char* closedAt) {
    SqlQuery(Connection())
        .Exec("insert into zets (zet_id, trm_id, dtm_tran) values (?, ?, ?)",
              {zetId, "001", closedAt == nullptr ? SqlValue(nullptr) : SqlValue(closedAt)});
  }
  // Each row ends in a space, the last one too, so expected strings need it.
  std::string Days() {
    std::string days;
    SqlQuery query(Connection());
    query.Open("select zet_id, trm_id, dtm_tran from zets order by zet_id");
    while (query.Next()) {
      days += query.Row().Text(0) + "/" + query.Row().Text(1) + (query.Row().IsNull(2) ? "/open " : "/closed ");
    }
    return days;
  }
  TFormZets zets_{Connection(), "003"};
};

TEST_F(OpenDay, TheFirstDayIsNumberOneWithTheTerminalNumberAndNothingElse) {
  EXPECT_EQ(zets_.GetOpenZetId(), "000001");
  EXPECT_EQ(Days(), "000001/003/open ");
  const auto row = SqlQuery(Connection()).SelectFirst("select * from zets");
  for (int column = 0; column < row->ColumnCount(); ++column) {
    const std::string& name = row->ColumnName(column);
    // Firebird folds unquoted column names to upper case, hence the capitals.
    if (name != "ZET_ID" && name != "TRM_ID") {
      EXPECT_TRUE(row->IsNull(column)) << name;
    }
  }
}

TEST_F(OpenDay, ANewDayFollowsTheLargestNumberEvenPastSixDigits) {
  struct Case {
    std::vector<std::string> closedDays;
    std::string next;
  };
  // "abc" has no leading digits and counts as 0, so the next day is 000001.
  const Case cases[] = {
      {{"000041"}, "000042"},
      {{"000007", "000041", "000013"}, "000042"},
      {{"999999"}, "1000000"},
      // "999999" is the larger text; the larger number is 1000000.
      {{"999998", "999999", "1000000"}, "1000001"},
      {{"abc"}, "000001"},
  };
  for (const Case& c : cases) {
    // GetOpenZetId leaves its new day open. Without this delete the third case would get the open
    // 000042 back instead of 1000000.
    SqlQuery(Connection()).Exec("delete from zets");
    for (const std::string& day : c.closedDays) AddDay(day, "2024-01-01 20:00:00");
    EXPECT_EQ(zets_.GetOpenZetId(), c.next) << c.closedDays.back();
  }
}

TEST_F(OpenDay, AnOpenDayIsReturnedAgainWithoutAnotherRow) {
  AddDay("000041", "2024-01-01 20:00:00");
  const std::string first = zets_.GetOpenZetId();
  EXPECT_EQ(first, "000042");
  EXPECT_EQ(zets_.GetOpenZetId(), first);
  // The closed 000041 and the one opened 000042.
  EXPECT_EQ(Scalar("select count(*) from zets"), "2");
}

TEST_F(OpenDay, OfTwoOpenDaysOneIsTakenAndKept) {
  AddDay("000005", nullptr);
  AddDay("000006", nullptr);
  const std::string taken = zets_.GetOpenZetId();
  // Either open day may be chosen, but the second call must repeat the choice and neither row may
  // change.
  EXPECT_TRUE(taken == "000005" || taken == "000006") << taken;
  EXPECT_EQ(zets_.GetOpenZetId(), taken);
  EXPECT_EQ(Days(), "000005/001/open 000006/001/open ");
}

}  // namespace
}  // namespace kalvento
