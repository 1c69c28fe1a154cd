// Clock: the one door through which the system reads the time of day.
//
// Time stamps in logs, database rows and file names all come from a Clock that
// the owner hands in, so a test can run a whole link at a fixed moment; so do
// the pauses measured on Monotonic(), so a test can see them without a watch.
// Implementations are safe to call from any thread.
#pragma once

#include <chrono>
#include <string>

namespace kalvento {

// A moment split into the local calendar fields the system formats.
struct LocalTime {
  int year = 0;         // four digits
  int month = 0;        // 1..12
  int day = 0;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local time.
  virtual LocalTime Now() const = 0;
  // A time that only moves forward, for measuring waits and pauses (the
  // time of day may jump). The machine's steady clock unless a test clock
  // says otherwise.
  virtual std::chrono::steady_clock::time_point Monotonic() const { return std::chrono::steady_clock::now(); }
};

// The machine's clock in the process's local time zone.
class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
};

// A clock that shows what it was last set to; for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime now) : now_(now) {}
  LocalTime Now() const override { return now_; }
  void Set(LocalTime now) { now_ = now; }

 private:
  LocalTime now_;
};

// "yyyy-mm-dd hh:nn:ss", the stamp at the head of every log line.
std::string FormatLogStamp(const LocalTime& t);

// The process-wide system clock, for owners that have no other clock to hand.
const Clock& DefaultClock();

}  // namespace kalvento
