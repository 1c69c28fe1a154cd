// A link database with a long history, for benchmarks: closed days of
// archived receipts and one open day, filled by Firebird itself (an execute
// block run by isql-fb) and kept in a cache folder between runs.
#pragma once

#include <string>

namespace kalvento::bench {

struct HistoryShape {
  int closedDays = 300;
  int receiptsPerClosedDay = 1000;  // 3 to 4 lines each: about 3 333 lines a day
  int receiptsToday = 5000;
};

// The SQL that fills a clean database with `shape`: days 000001 onwards
// closed at 21:30:00 on successive dates from 2008-05-02, then the open day.
// Every twentieth line is cancelled, every tenth receipt paid by card.
std::string GenerationScript(const HistoryShape& shape);

// The cached database of `shape` built from the clean database; made when
// missing (named by the schema and the script, so a change of either makes
// a new one). Throws std::runtime_error when isql fails.
std::string CachedHistoryDatabase(const std::string& cacheDir, const HistoryShape& shape);

// The closing time of the open day used by the benchmarks.
inline const char* kTodayClosingTime = "2009-03-14 21:30:00";

}  // namespace kalvento::bench
