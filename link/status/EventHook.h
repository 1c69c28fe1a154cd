// EventHook: tells a program of the shop's choosing ([Status] OnEvent) when
// something happens at the till that a person must hear about, so a chain
// hears its tills without logging into them.
//
// Events (the program's first argument; the second is one line of text):
//   printer_lost, printer_back   the printer stopped answering, answers again
//   paper_out, paper_back        the link waits for paper, goes on
//   stuck, unstuck               as Brovinta --status judges it (StuckCheck)
//   receipt_error                a receipt was answered ".err"
//   day_close_attention          a day close found the printer's and the
//                                database's books differ (again at a start
//                                while no operator has acknowledged it)
// and whatever Raise() is given. The status file's path is in the
// program's environment as KALVENTO_STATUS_FILE.
//
// The program runs beside the link and never holds it up (ChildProcess,
// polled): at most one at a time; killed when it runs longer than
// [Status] OnEventTimeout; its outcome (exit status, killed, and its
// standard error's first line) is said in the link log when it failed or
// wrote on standard error, but the same failure only once until the program
// succeeds again (a missing program is said once, not at every event).
// Events that happen while it runs wait, one per event name: a later event
// of a name already waiting replaces it and goes to the end, so the waiting
// list never grows beyond the names there are (kMaxWaiting).
//
// It watches the status through Publish() (at the status file's pace, and
// every status change that stops a till is published at once) and checks
// the running program and the stuck rule on Poll(), which the shell calls
// on every tick; Publish() polls too. Finish() waits for the running and
// waiting programs when the link ends, within one time limit in all, so the
// "printer_lost" that ends a link still goes out.
//
// Main thread only. Borrows the log, which must outlive it. Never throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "LinkStatus.h"
#include "P00_log.h"

namespace kalvento {

class EventHook final : public StatusPublisher {
 public:
  static constexpr std::size_t kMaxWaiting = 16;
  static constexpr std::size_t kMaxTextLength = 500;
  static constexpr const char* kStatusFileVariable = "KALVENTO_STATUS_FILE";

  struct Settings {
    std::string program;  // empty: no hook
    std::chrono::milliseconds limit{10000};
    std::int64_t stuckAfterSeconds = 120;
    std::string statusFile;
  };
  using SettingsSource = std::function<Settings()>;
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
  using EpochNow = std::function<std::int64_t()>;

  // `steadyNow` and `epochNow` are the clocks of the time limit and of the
  // stuck rule (tests move them by hand).
  EventHook(SettingsSource settings, const Log& linkLog, SteadyNow steadyNow = nullptr, EpochNow epochNow = nullptr);
  ~EventHook() override;
  EventHook(const EventHook&) = delete;
  EventHook& operator=(const EventHook&) = delete;

  void Publish(const StatusSnapshot& status) override;
  void Poll();
  // An event from elsewhere (the day close).
  void Raise(const std::string& event, const std::string& text);
  // The link ends: the running program and the waiting ones get one time
  // limit in all, then what still runs is killed.
  void Finish();

  bool Running() const { return running_ != nullptr; }
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  struct Event {
    std::string name;
    std::string text;
  };
  void Derive(const StatusSnapshot& previous, const StatusSnapshot& now);
  void CheckStuck();
  // Reaps or kills the running program, starts the next one waiting.
  void Service();
  void StartNext();
  void Ended();
  void Report(const std::string& failureKind, const std::string& line);

  const SettingsSource settings_;
  const Log* const linkLog_;
  const SteadyNow steadyNow_;
  const EpochNow epochNow_;
  std::optional<StatusSnapshot> last_;
  bool stuck_ = false;
  std::deque<Event> waiting_;
  std::unique_ptr<ChildProcess> running_;
  std::string runningEvent_;
  std::string runningProgram_;
  std::chrono::steady_clock::time_point deadline_{};
  std::string lastFailure_;  // the failure said last; empty after a success
};

}  // namespace kalvento
