// ReportPeriods: the period texts of the report actions, "DDMMYY-DDMMYY".
//
// The monthly report (key 3) covers a whole calendar month of the years the
// dialog offers (2000 to 2029, or on to the current year); the periodic report and the turnover resend
// (keys 4 and 8) take any period whose end is not before its start.
// Pure functions; thread-safe.
#pragma once

#include <QDate>
#include <optional>
#include <string>

namespace kalvento {

// The Gregorian rule: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// 28 to 31; month 1..12.
int LastDayOfMonth(int month, int year);

// "01" + MM + YY + "-" + last day + MM + YY for month 1..12 of the year
// written with four digits (YY: its last two). February 2008 gives
// "010208-290208".
std::string MonthPeriodText(int month, int year);

// from and to as "DDMMYY-DDMMYY"; nullopt when `to` is before `from`.
std::optional<std::string> PeriodText(const QDate& from, const QDate& to);

}  // namespace kalvento
