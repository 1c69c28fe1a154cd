/*
 * Turns differences between successive status snapshots into named events and runs the configured
 * program once for each event it delivers. Publish compares and stores snapshots, Poll applies the
 * stuck rule, and Raise queues an event; all of them end in Service, which reaps or kills the
 * running program before starting the next. The queue and the single child slot are the shared
 * state, and an empty slot is what allows a start. Finish drains both at the end.
 */
#include "EventHook.h"

#include <poll.h>

#include <system_error>

#include "StuckCheck.h"

namespace kalvento {
namespace {

std::int64_t SystemEpoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One line, cut to a length a mail subject or a chat line can take.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    if (control) {
      // Leading breaks vanish and a run of them becomes one blank: "a\n\nb" gives "a b".
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() > EventHook::kMaxTextLength) line.resize(EventHook::kMaxTextLength);
  return line;
}

std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return OneLine(end == std::string::npos ? text : text.substr(0, end));
}

// True only on the change into the state, so a state that lasts over many snapshots raises one
// event.
bool Entered(const StatusSnapshot& previous, const StatusSnapshot& now, const char* state) {
  return previous.state != state && now.state == state;
}

}  // namespace

// An empty clock function is replaced by the real clock, so the members can be called without a
// check.
EventHook::EventHook(SettingsSource settings, const Log& linkLog, SteadyNow steadyNow, EpochNow epochNow)
    : settings_(std::move(settings)),
      linkLog_(&linkLog),
      steadyNow_(steadyNow ? std::move(steadyNow) : SteadyNow([] { return std::chrono::steady_clock::now(); })),
      epochNow_(epochNow ? std::move(epochNow) : EpochNow(SystemEpoch)) {}

EventHook::~EventHook() = default;  // a program still running is killed with its ChildProcess

// The first snapshot is only a baseline and derives no events. Later ones must be compared before
// last_ is overwritten.
void EventHook::Publish(const StatusSnapshot& status) {
  if (last_) Derive(*last_, status);
  last_ = status;
  Poll();
}

void EventHook::Derive(const StatusSnapshot& previous, const StatusSnapshot& now) {
  const std::string file = now.file.empty() ? std::string() : " (" + now.file + ")";
  if (Entered(previous, now, link_state::kPrinterLost)) {
    Raise("printer_lost", "printer lost" + file + ": " + now.lastError.text);
  } else if (previous.state == link_state::kPrinterLost && now.state != link_state::kPrinterLost) {
    Raise("printer_back", "printer answers again");
  }
  if (Entered(previous, now, link_state::kWaitingForPaper)) {
    Raise("paper_out", "waiting for paper" + file + ": " + now.lastError.text);
  } else if (previous.state == link_state::kWaitingForPaper && now.state != link_state::kWaitingForPaper) {
    Raise("paper_back", "paper in, printing again");
  }
  // A kind not counted yet has no entry and reads as 0, so the first receipt error already shows
  // as a rise.
  const auto errors = [](const StatusSnapshot& s) {
    const auto found = s.counters.errorsByKind.find("receipt");
    return found == s.counters.errorsByKind.end() ? 0 : found->second;
  };
  const StatusSnapshot::DayClose& close = now.lastDayClose;
  // Raised once per close: attention staying set for zetId 12 is silent, while a following 13 with
  // attention raises again.
  if (close.attention && !(previous.lastDayClose.attention && previous.lastDayClose.zetId == close.zetId)) {
    Raise("day_close_attention", close.summary + ": " + close.note);
  }
  // Several errors between two snapshots give one event, with the text of the last receipt.
  if (errors(now) > errors(previous)) {
    Raise("receipt_error", now.lastReceipt.file + ": " + now.lastReceipt.answer);
  }
}

void EventHook::CheckStuck() {
  if (!last_ || last_->ended) return;
  const std::int64_t now = epochNow_();
  // Works on a copy, so the ageing below never adds up over polls. A file 30 seconds old in a
  // snapshot written at 1000 counts as 130 at 1100; a clock set back adds nothing.
  StatusSnapshot aged = *last_;
  // The waiting files have grown older since they were counted.
  if (aged.queue.waiting > 0) aged.queue.oldestAgeSeconds += std::max<std::int64_t>(0, now - aged.writtenEpoch);
  const std::optional<std::string> verdict = StuckVerdict(aged, now, settings_().stuckAfterSeconds);
  const bool was = stuck_;
  stuck_ = verdict.has_value();
  if (stuck_ && !was) Raise("stuck", *verdict);
  if (!stuck_ && was) Raise("unstuck", "Brovinta moves again: " + last_->state);
}

void EventHook::Raise(const std::string& event, const std::string& text) {
  // The queue holds at most one event per name, so the search can stop at the first match; erasing
  // also invalidates the iterator.
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->name == event) {
      waiting_.erase(it);
      break;
    }
  }
  waiting_.push_back({event, OneLine(text)});
  while (waiting_.size() > kMaxWaiting) waiting_.pop_front();
  Service();
}

void EventHook::Poll() {
  try {
    CheckStuck();
  } catch (...) {
    // As below.
  }
  Service();
}

void EventHook::Service() {
  try {
    if (running_) {
      // Ended empties the slot, so the next event can start in this same call. A killed program
      // keeps the slot until a later poll reaps it.
      if (running_->Poll()) {
        Ended();
      } else if (steadyNow_() >= deadline_ && !running_->Killed()) {
        running_->Kill();
      }
    }
    if (running_ == nullptr) StartNext();
  } catch (...) {
    // The hook is a window on the link, never a reason for it to fail.
  }
}

void EventHook::StartNext() {
  while (!waiting_.empty() && running_ == nullptr) {
    const Settings settings = settings_();
    if (settings.program.empty()) {
      waiting_.clear();  // no hook: nobody to tell
      return;
    }
    const Event event = waiting_.front();
    // Taken off before the start is tried, so a program that can't start uses up the event and the
    // loop still ends.
    waiting_.pop_front();
    try {
      running_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{settings.program, event.name, event.text},
          std::vector<std::string>{std::string(kStatusFileVariable) + "=" + settings.statusFile});
      // Kept for the log line in Ended, since the event is gone by then and the settings may name
      // another program.
      runningEvent_ = event.name;
      runningProgram_ = settings.program;
      deadline_ = steadyNow_() + settings.limit;
    } catch (const std::system_error& failure) {
      // The key leaves out the event name, so different events failing to start for the same
      // reason are logged once.
      Report("start " + settings.program + std::to_string(failure.code().value()),
             "OnEvent " + event.name + ": " + settings.program + " se ne moze pokrenuti: " + failure.code().message());
    }
  }
}

void EventHook::Ended() {
  // Moved out first, which frees the slot while the result is still being read.
  const std::unique_ptr<ChildProcess> ended = std::move(running_);
  const std::string errors = FirstLine(ended->StandardError());
  const bool failed = ended->Killed() || ended->ExitStatus() != 0;
  if (!failed && errors.empty()) {
    lastFailure_.clear();
    return;
  }
  std::string line = "OnEvent " + runningEvent_ + ": " + runningProgram_ + " " +
                     (ended->Killed() ? "prekinut posle vremenskog ogranicenja" : "zavrsio sa " + ended->Outcome());
  if (!errors.empty()) line += ": " + errors;
  if (failed) {
    Report(runningProgram_ + " " + ended->Outcome() + " " + errors, line);
  } else {
    lastFailure_.clear();
    linkLog_->Write(line);  // it worked, but had something to say
  }
}

void EventHook::Report(const std::string& failureKind, const std::string& line) {
  // Only the latest kind is remembered: failures A, B, A are written three times, A, A once.
  if (failureKind == lastFailure_) return;  // said already
  lastFailure_ = failureKind;
  linkLog_->Write(line);
}

void EventHook::Finish() {
  const auto deadline = steadyNow_() + settings_().limit;
  Service();
  while ((running_ != nullptr || !waiting_.empty()) && steadyNow_() < deadline) {
    const std::size_t before = waiting_.size();
    Service();
    // Also stops the wait when Service swallowed an exception and left the queue unchanged,
    // instead of retrying until the deadline.
    if (running_ == nullptr && waiting_.size() == before) break;  // nothing can start
    ::poll(nullptr, 0, 20);
  }
  if (running_) {
    // Past the deadline: the loop below waits until the killed program is reaped, so Ended can log
    // its outcome. Events still queued are not started.
    running_->Kill();
    while (!running_->Poll()) ::poll(nullptr, 0, 5);
    Ended();
  }
}

}  // namespace kalvento
