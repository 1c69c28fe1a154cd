// PrinterTrace: the per-command trace of the printer exchange, for the
// technician who has to find out why a till does not print.
//
// Registered as an ExchangeObserver with the PrinterPort, it appends one
// line per command to its file while the machine setting [Printer] Trace is
// on ("1", "yes", "on" or "true" in any letter case). The setting is read
// afresh at every command, so the trace is switched on and off without
// restarting the program. A line reads
//
//   2026-12-15 18:40:01.123 seq=42 cmd=48 data="1;****,1" reply="17,5"
//     status=000000080008 [FiscReceiptOpen IsFiscalized] e=0 attempts=1
//     refusals=0 ms=23
//
// (on one line): the time the command ended, the sequence byte, the
// command, its data with the operator password masked as in the printer
// log, the reply, the six status bytes and the names of their set bits, the
// result code, the frames sent, the refusals (0x15) among their answers and
// the milliseconds the command took. Bytes outside printable ASCII, '"' and
// '\' are written as \xNN, so the file is plain ASCII whatever the code page.
//
// The file is bounded: before a line would take it past [Printer]
// TraceLimitKB kilobytes (default 5120; at about 150 bytes a line some
// 35000 commands, days of a busy till), it is renamed to the same name with
// ".old" before its extension, replacing the previous one, and a new file
// begins. Each line is one append of its own, so the file may be copied and
// truncated at any moment (logrotate's copytruncate).
//
// Tracing never disturbs the exchange: a line that cannot be written is lost
// silently, like a line of the printer log. One per port; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Clock.h"
#include "MachineSettings.h"
#include "P00_fpcommand.h"

namespace kalvento {

class PrinterTrace final : public ExchangeObserver {
 public:
  static constexpr std::uintmax_t kDefaultLimitKB = 5120;
  // Below this a limit would rotate the file every few commands.
  static constexpr std::uintmax_t kSmallestLimitKB = 16;

  // `file`: the trace file's full path. `clock` must outlive the trace.
  PrinterTrace(MachineSettings machine, std::string file, const Clock& clock = DefaultClock());

  void Exchanged(const FPCommand00& record, std::chrono::milliseconds took) override;

  // The settings, read now.
  bool Enabled() const;
  std::uintmax_t LimitBytes() const;

  const std::string& File() const { return file_; }
  // The name the full file is moved to: "FP550_trace.txt" -> "FP550_trace.old.txt".
  std::string OldFile() const;

  // The text of one line (without the line end), stamped `at`.
  static std::string Line(const FPCommand00& record, std::chrono::milliseconds took, const LocalTime& at);

 private:
  const MachineSettings machine_;
  const std::string file_;
  const Clock* const clock_;
};

}  // namespace kalvento
