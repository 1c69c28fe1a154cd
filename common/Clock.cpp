/*
 * Splits the machine's time into local calendar fields, formats such fields as a log stamp, and
 * hands out one process-wide clock.
 */
#include "Clock.h"

#include <cstdio>
#include <ctime>

namespace kalvento {

LocalTime SystemClock::Now() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder within the current second: 5123 ms since the epoch gives 123.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  LocalTime t;
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.millisecond = static_cast<int>(millis);
  return t;
}

std::string FormatLogStamp(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

const Clock& DefaultClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace kalvento
