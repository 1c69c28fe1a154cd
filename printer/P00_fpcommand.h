// FPCommand00: one request/reply exchange with the FP-550 and its outcome.
//
// Execute(command, data) sends one command and leaves the outcome in the
// record: Error (0 success, 1..8 transport codes, 97..100 status codes),
// Reply, Status and StatusBits. It never throws on its own; a SerialPortError
// of the line (port missing) passes through, and so does the failure of work
// deferred on the port (below) ahead of a command that may change the
// printer. ErrorText() gives the operator's
// text of Error with the status suffix.
//
// The line, the sequence counter and the frame buffer belong to the process
// (PrinterPort); every command record of a process shares one PrinterPort.
// Not re-entrant: one command runs to its end before the next starts.
//
// Bounded waits. Two waits of the exchange would otherwise last as long as the
// line misbehaves; each has a limit (ExchangeLimits) that a working printer
// never reaches, and ends in a "communication lost" code:
//  - a write that keeps coming back short (flow control holding the line) is
//    tried at most `writesPerAttempt` times per attempt; then that attempt
//    ends with Error 3 and the next attempt starts;
//  - bytes other than a reply start or a refusal (the printer sends 0x16
//    every 60 ms while it prints) are tolerated up to `ignoredBytesPerCommand`
//    and for `busyWait` over the whole command; the first one beyond either
//    ends the command at once with Error 3, without further attempts.
//
// A line that fails under a command (an I/O error, a hang-up, the device
// gone: a USB adapter pulled out) is a lost printer: Execute closes it, so
// the process does not keep a vanished device open, tells the port's
// line-lost listener, and lets the SerialPortError pass to its caller. So
// is a line that cannot be opened for a command.
//
// Progress. A long command is alive while the printer sends its busy bytes
// or the exchange starts another attempt; the port's progress listener hears
// each (a service watchdog is fed from there).
//
// Observers. Whoever wants to see every exchange of the process (the
// per-command trace, the link's status) registers an ExchangeObserver with
// the PrinterPort; Execute reports each finished command to them.
//
// Work while a reply comes. At 19200 baud a request and its reply are on the
// line for 10 to 30 ms, during which the program only waits. A program may
// hand the port one job (RunDuringNextRead: database work that no command
// before the next one that changes the printer depends on, such as a
// commit); the port runs it right after it has written the request of the
// next command that changes nothing in the printer (ChangesNothingInPrinter:
// the reads and the display), before it reads that command's reply. It never
// runs after any other request: a command that may change the printer runs
// a job still waiting first (Execute, before its request is written), so
// nothing that depends on the job is ever sent before the job is done. A job
// that fails is not thrown out of the read it ran under (whose caller may
// ignore read failures); its failure is carried and thrown by
// FinishDeferredWork, which the program calls where it needs the job done,
// and by the next command that may change the printer (whose request is
// then not sent).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "P00_log.h"
#include "SerialLine.h"

namespace kalvento {

// Upper bounds of the two waits above. The defaults suit the FP-550; tests
// lower them to show the bound without waiting minutes.
struct ExchangeLimits {
  // Whole-frame writes per attempt. A write comes back short only after
  // holding the line for 100 ms per byte + 1 s, so a printer that keeps the
  // line stopped costs at most 4 attempts x 3 writes: about 36 s for a
  // 20-byte frame, 4.5 minutes for the largest. A working printer stops the
  // line only while its buffer drains, well inside one write's time-out.
  int writesPerAttempt = 3;
  // Ignored bytes while waiting for replies, over all attempts of a command.
  // At one 0x16 every 60 ms, 2500 bytes are 150 s, well above the longest
  // report (about a minute); a line babbling at 19200 baud uses them up in
  // about 1.3 s.
  std::size_t ignoredBytesPerCommand = 2500;
  // Time from the start of a command after which an ignored byte ends it, so
  // a line that babbles slowly (one byte just inside each read's time-out)
  // is not kept for 2500 reads. Same margin over the longest report.
  std::chrono::milliseconds busyWait{150'000};
};

class FPCommand00;

// Told about every command a PrinterPort ran, once its record holds the
// outcome (Error, Reply, Status, Attempts, Refusals). Called on the thread
// that ran the command, before Execute returns; it must not throw (what it
// throws is dropped) and must not send commands itself.
class ExchangeObserver {
 public:
  virtual ~ExchangeObserver() = default;
  // `took`: the time from the start of the command to its outcome.
  virtual void Exchanged(const FPCommand00& record, std::chrono::milliseconds took) = 0;
};

// The process-wide side of the exchange: the serial line, the sequence
// counter (first command 0x20, wraps after 0x7F), the frame buffer and the
// observers of the exchange.
class PrinterPort {
 public:
  // `line` must outlive the PrinterPort.
  explicit PrinterPort(SerialLine& line, ExchangeLimits limits = {}) : line_(&line), limits_(limits) {}
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  SerialLine& Line() const { return *line_; }
  // Advances the counter and returns the sequence byte of the next command.
  std::uint8_t NextSequence();
  std::vector<std::uint8_t>& FrameBuffer() { return frame_; }
  const ExchangeLimits& Limits() const { return limits_; }

  // `observer` is told about every command from now on; it must outlive the
  // port or be removed first.
  void AddObserver(ExchangeObserver& observer);
  void RemoveObserver(const ExchangeObserver& observer);
  // Tells every observer about the finished `record` (used by Execute).
  void Report(const FPCommand00& record, std::chrono::milliseconds took) const;

  // Called (it must not throw) while a command makes progress: each attempt,
  // each busy byte of a printing printer.
  void SetProgressListener(std::function<void()> listener) { progress_ = std::move(listener); }
  void Progress() const {
    if (progress_) progress_();
  }
  // Called (it must not throw) once the line failed under a command and was
  // closed.
  void SetLineLostListener(std::function<void(const SerialPortError&)> listener) { lineLost_ = std::move(listener); }
  // Tells the listener; a port that stays lost remembers the failure.
  void LineLost(const SerialPortError& failure);
  // After a loss, every further command fails at once with the same error
  // instead of opening the device again: a program that ends on a lost
  // printer (the link) must not talk to whatever printer now answers at
  // that path (a replugged adapter) before its next start looks at it.
  void StayLostAfterLoss() { stayLost_ = true; }
  // The failure that lost the line, when the port stays lost; else null.
  const SerialPortError* Lost() const { return lost_ ? &*lost_ : nullptr; }

  // Hands the port `job` to run while the next read's reply is on its way
  // (see "Work while a reply comes" above). A job handed earlier and not
  // finished is finished first (FinishDeferredWork, which may throw).
  void RunDuringNextRead(std::function<void()> job);
  // Runs the job handed and not yet run, here; throws what it throws, or
  // what it threw while it ran under a read. Afterwards no job is waiting
  // and no failure is carried. Does nothing when neither is.
  void FinishDeferredWork();
  // True while a job waits to run or its failure waits to be thrown.
  bool HasDeferredWork() const { return static_cast<bool>(job_) || static_cast<bool>(jobFailure_); }
  // Used by the exchange once a read's request is written: runs the job
  // waiting, if any, and keeps its failure for FinishDeferredWork.
  void RunDeferredWork();

 private:
  SerialLine* const line_;
  const ExchangeLimits limits_;
  int sequence_ = 0x1F;
  std::vector<std::uint8_t> frame_;
  std::vector<ExchangeObserver*> observers_;
  std::function<void()> progress_;
  std::function<void(const SerialPortError&)> lineLost_;
  bool stayLost_ = false;
  std::optional<SerialPortError> lost_;
  std::function<void()> job_;
  std::exception_ptr jobFailure_;
};

// True for the commands that change nothing in the printer whatever their
// data: the display (33, 35, 47) and the reads of the clock (62), the status
// (74), the receipt (76, 103), the diagnostics (90) and the tax number (99).
// Deferred work may run while their replies come (PrinterPort).
constexpr bool ChangesNothingInPrinter(int command) {
  switch (command) {
    case 33:
    case 35:
    case 47:
    case 62:
    case 74:
    case 76:
    case 90:
    case 99:
    case 103:
      return true;
    default:
      return false;
  }
}

class FPCommand00 {
 public:
  // Largest request data (the length byte tops out at 0xF0).
  static constexpr std::size_t kMaxData = 204;
  // Attempts per command before the last code stands.
  static constexpr int kAttempts = 4;

  // `port` and `clock` must outlive the record. `clock` stamps the printer
  // log and measures the exchange (its duration, the busy wait).
  explicit FPCommand00(PrinterPort& port, const Clock& clock = DefaultClock());

  // Runs one command; returns the record.
  FPCommand00& Execute(int command, std::string_view data);
  // The frame exchange of the current Command and Data (used by Execute).
  void Transmit();

  // Field k (0..19) of the last reply split at ","; field 19 keeps the rest.
  // Empty outside 0..19 or beyond the last field.
  std::string ReplyField(int k) const;
  // Status byte i (0..5), low six bits.
  int StatusByte(int i) const;
  // 1 when bit j of status byte i is set, else 0.
  int StatusBit(int i, int j) const;
  // The operator's text of Error, with "\n\nStatus: " and twelve hex digits;
  // empty for 0. Also kept in Message.
  std::string ErrorText();
  // The operator's text of Error alone, without the status; empty for 0.
  std::string OperatorText() const;

  // Fields of the record, named as the protocol documents them.
  std::int32_t Command = 0;
  std::string Data;
  std::int32_t Error = 0;
  std::uint8_t Seq = 0;
  std::uint8_t ReplyCommand = 0;
  std::uint8_t Length = 0;
  std::int32_t Checksum = 0;
  std::string Reply;
  std::array<std::uint8_t, 6> Status{};
  std::array<std::array<bool, 6>, 6> StatusBits{};
  std::string Message;
  Log PrinterLog;
  // Frames sent for the last command (1 when the first was answered) and
  // the refusals (0x15) among their answers.
  int Attempts = 0;
  int Refusals = 0;

 private:
  // Turns a good exchange into 97..100 by the status bits.
  void ApplyStatusRules();
  // The printer-log text of the finished command.
  std::string LogText() const;

  PrinterPort* const port_;
  const Clock* const clock_;
};

// `data` of command `command` as logs show it: the operator password of
// commands 48 ("op;password,till") and 102 ("op,password,name") written as
// "****", everything else unchanged.
std::string MaskedData(int command, const std::string& data);

// True for the result codes that mean the printer is lost (3, 4, 5, 7).
constexpr bool IsCommunicationLost(int error) { return error == 3 || error == 4 || error == 5 || error == 7; }
// True for the result codes that mean paper is out (98, 99).
constexpr bool IsPaperOut(int error) { return error == 98 || error == 99; }

}  // namespace kalvento
