// Clock: the one door through which the system reads the time of day and
// measures time that passes.
//
// Time stamps in logs, database rows and file names all come from a Clock that
// the owner hands in, so a test can run a whole link at a fixed moment. Pauses,
// throttles and durations are measured on its monotonic time (Monotonic()),
// which never jumps with the time of day, so a test can move it exactly.
// Implementations are safe to call from any thread (FixedClock: as long as
// nobody sets it meanwhile).
#pragma once

#include <chrono>
#include <optional>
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
  using MonotonicTime = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  // The current local time.
  virtual LocalTime Now() const = 0;
  // The monotonic time, for what lasts and what waits; only differences
  // between two readings mean anything. The machine's steady clock unless an
  // implementation says otherwise.
  virtual MonotonicTime Monotonic() const { return std::chrono::steady_clock::now(); }
};

// The machine's clock in the process's local time zone.
class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
};

// A clock that shows what it was last set to; for tests. Its monotonic time
// is the machine's until it is set (the second constructor, SetMonotonic,
// Advance); from then on it stands still between settings.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime now) : now_(now) {}
  FixedClock(LocalTime now, MonotonicTime monotonic) : now_(now), monotonic_(monotonic) {}
  LocalTime Now() const override { return now_; }
  void Set(LocalTime now) { now_ = now; }

  MonotonicTime Monotonic() const override { return monotonic_ ? *monotonic_ : Clock::Monotonic(); }
  void SetMonotonic(MonotonicTime monotonic) { monotonic_ = monotonic; }
  // Moves the monotonic time on by `step` (from the machine's, when not set yet).
  void Advance(std::chrono::steady_clock::duration step) { monotonic_ = Monotonic() + step; }

 private:
  LocalTime now_;
  std::optional<MonotonicTime> monotonic_;
};

// "yyyy-mm-dd hh:nn:ss", the stamp at the head of every log line.
std::string FormatLogStamp(const LocalTime& t);

// The process-wide system clock, for owners that have no other clock to hand.
const Clock& DefaultClock();

}  // namespace kalvento
