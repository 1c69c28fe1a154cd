/*
 * Builds the date range texts for the reports, from a month or from two dates.
 */
#include "ReportPeriods.h"

#include <cstdio>

namespace kalvento {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int LastDayOfMonth(int month, int year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      // Any other number also lands here, so the caller must check the month.
      return 31;
  }
}

std::string MonthPeriodText(int month, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "01%02d%02d-%02d%02d%02d", month, year % 100, LastDayOfMonth(month, year), month,
                year % 100);
  return text;
}

std::optional<std::string> PeriodText(const QDate& from, const QDate& to) {
  // Equal dates pass: a single day is a valid period.
  if (to < from) return std::nullopt;
  return (from.toString("ddMMyy") + "-" + to.toString("ddMMyy")).toStdString();
}

}  // namespace kalvento
