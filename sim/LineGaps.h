// LineGaps: where the line stood idle between two commands, summed by the
// pair of commands around each gap, so a benchmark can tell what a host (or
// the simulator itself) spends beyond the line's own time.
//
// Two parts are kept for every gap, both on the simulator's own clock:
//   host: from the moment the simulator wrote the last byte of a reply to the
//         moment the first byte of the next request arrived (paced: the
//         moment that byte's time on the line began). The host's turn: its
//         wake-up, its work between the commands, the write of its request,
//         and the simulator's own wake-up to read it.
//   late: how much later than its time on the line the simulator wrote that
//         last reply byte (its scheduling error; nothing the host can do).
// The line's own time (the bytes at 19200 baud, the printing) is neither.
// Counting changes nothing the printer does on the line.
//
// Not thread-safe; PrinterLink feeds it from its one loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "FrameCodec.h"

namespace kalvento::sim {

class LineGaps {
 public:
  struct Pair {
    int after = 0;   // the command whose reply ended the line's turn
    int before = 0;  // the command whose request ended the gap
    std::uint64_t count = 0;
    std::chrono::nanoseconds host{0};
    std::chrono::nanoseconds late{0};
  };

  // The last byte of a reply (or a lone 0x15) was written at `sent`; on the
  // line it was due at `due`.
  void ReplySent(Instant due, Instant sent);
  // A byte of a request began its time on the line at `at`; only the first
  // one after a reply's end ends a gap.
  void RequestByte(Instant at);
  // A whole request of `command` was read: the gap before it is counted
  // under the pair (previous command, `command`).
  void Request(int command);
  // The host left or the power went: the next request starts afresh (no gap
  // is counted across it).
  void Forget();
  // While the line is idle after a reply, the gap under way counts from
  // `now` (a benchmark marks where its run starts; the simulator was not
  // late for a request nobody sent yet).
  void CountFrom(Instant now);

  // Every pair seen so far, in the order of their commands.
  std::vector<Pair> Pairs() const;

 private:
  std::optional<Instant> replySent_;
  Instant replyDue_{};
  std::optional<Instant> requestStarted_;
  int lastCommand_ = 0;
  std::map<std::pair<int, int>, Pair> pairs_;
};

}  // namespace kalvento::sim
