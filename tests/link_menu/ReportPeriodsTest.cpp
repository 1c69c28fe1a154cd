// The period texts of the report actions.
#include "ReportPeriods.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

TEST(ReportPeriodsTest, AWholeMonthEndsOnItsLastDayByTheGregorianRule) {
  struct Case {
    int month;
    int year;
    const char* text;
  };
  const Case cases[] = {
      {2, 2008, "010208-290208"},                              // divisible by 4
      {2, 2009, "010209-280209"}, {2, 2000, "010200-290200"},  // divisible by 400
      {2, 2100, "010200-280200"},  // divisible by 100 only (not offered, but not a leap year either)
      {4, 2010, "010410-300410"}, {12, 2009, "011209-311209"}, {1, 2029, "010129-310129"}, {9, 2005, "010905-300905"},
  };
  for (const Case& c : cases) EXPECT_EQ(MonthPeriodText(c.month, c.year), c.text) << c.month << "/" << c.year;
}

TEST(ReportPeriodsTest, APeriodMayBeOneDayButNotRunBackwards) {
  EXPECT_EQ(PeriodText(QDate(2009, 3, 5), QDate(2009, 3, 5)), "050309-050309");
  EXPECT_EQ(PeriodText(QDate(2008, 12, 31), QDate(2009, 1, 2)), "311208-020109");
  EXPECT_EQ(PeriodText(QDate(2009, 3, 6), QDate(2009, 3, 5)), std::nullopt);
}

}  // namespace
}  // namespace kalvento
