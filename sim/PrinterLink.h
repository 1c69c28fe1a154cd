// PrinterLink: the simulated printer's serial side, driven by explicit time.
//
// Receive() takes the bytes the host sent and the moment they arrived; the
// link parses frames, answers bad ones with 0x15, answers a retransmission
// (same sequence and command as the previous request) from its cached reply
// without executing it again, runs everything else on the FiscalPrinter, and
// schedules the answer bytes. The owner asks NextOutputAt() when to come back
// and TakeOutput(now) for the bytes due by then; no threads, no sleeping, so a
// test can drive it with made-up instants.
//
// Timing: with `printPerLine`, a command that prints keeps the printer busy
// for lines × that time, and while that is longer than 60 ms the byte 0x16 is
// sent every 60 ms until the reply. With `pace` each byte takes the time it
// takes at 19200 baud (about 0.52 ms) in both directions: a request's bytes
// arrive no faster than the line delivers them, and its reply starts no
// earlier than its last byte has arrived (the command itself is carried out
// as soon as its bytes are read, which the host cannot tell). Faults: power off (nothing is read or
// sent), 0x15 instead of the next N replies, N garbage bytes before the next
// reply, a corrupted checksum in the next N replies, a silent delay before
// every reply, a power cut after command C was executed and before its reply.
//
// Not thread-safe; the printer and journal must outlive the link.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FiscalPrinter.h"
#include "FrameCodec.h"
#include "Journal.h"
#include "LineGaps.h"

namespace kalvento::sim {

struct LinkFaults {
  bool powerOff = false;
  int refuseNext = 0;
  int garbageNext = 0;
  int corruptNext = 0;
  std::chrono::milliseconds replyDelay{0};
  // A power cut while the printer works on command C: the next request of
  // it is executed (and printed), then the power goes before the reply.
  // 0: none. Fires once.
  int powerOffAfter = 0;
};

struct LinkTiming {
  bool pace = false;
  std::chrono::milliseconds printPerLine{0};
};

// What went over the line since the start, for a benchmark's floor: the
// bytes read from the host and sent to it (the 0x16 while printing counted
// apart, since they go while the printer prints anyway), and the printing
// time modelled for the lines printed.
struct LineCounters {
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t busyBytesOut = 0;
  std::chrono::milliseconds printing{0};
};

// While busy for longer than this the printer says so with 0x16.
inline constexpr std::chrono::milliseconds kBusyInterval{60};
// One byte at 19200 baud, 8N1: ten bit times.
inline constexpr std::chrono::nanoseconds kByteTime{520'833};

class PrinterLink {
 public:
  // `onMemoryChanged` runs after every executed command that changed the
  // printer's memory, before its reply is scheduled (the state file is written
  // there, so a reply the host saw is never lost).
  PrinterLink(FiscalPrinter& printer, Journal& journal, std::function<void()> onMemoryChanged);

  void Receive(const std::uint8_t* bytes, std::size_t size, Instant now);
  // The moment the next scheduled byte is due; nullopt when nothing waits.
  std::optional<Instant> NextOutputAt() const;
  // True when the next scheduled byte is the last of a reply (or a lone
  // 0x15): the one the host waits for.
  bool NextOutputEndsReply() const { return !output_.empty() && output_.front().last; }
  // Removes and returns the bytes due at `now`.
  std::vector<std::uint8_t> TakeOutput(Instant now);

  LinkFaults& Faults() { return faults_; }
  const LinkFaults& Faults() const { return faults_; }
  LinkTiming& Timing() { return timing_; }
  const LinkTiming& Timing() const { return timing_; }
  const LineCounters& Counters() const { return counters_; }
  // Where the line stood idle between the commands, by pair (LineGaps).
  const LineGaps& Gaps() const { return gaps_; }
  // A benchmark starts its run: the line's idle time under way counts from
  // `now` (LineGaps::CountFrom).
  void GapFromNow(Instant now) { gaps_.CountFrom(now); }

  // Power cut: forgets a partial frame and every byte not yet sent.
  void PowerOff();
  void PowerOn() { faults_.powerOff = false; }
  // The host closed the line: its partial frame and the bytes still meant for
  // it are dropped, so the next host does not receive them.
  void HostLeft();

 private:
  void Handle(const ParsedFrame& frame, Instant now);
  // `last`: the last byte of a reply (or a lone 0x15), which ends the
  // printer's turn on the line.
  void Schedule(std::uint8_t byte, Instant at, bool busy = false, bool last = false);
  void ScheduleAll(const std::vector<std::uint8_t>& bytes, Instant at);

  FiscalPrinter& printer_;
  Journal& journal_;
  std::function<void()> onMemoryChanged_;
  RequestParser parser_;
  LinkFaults faults_;
  LinkTiming timing_;
  LineCounters counters_;
  LineGaps gaps_;
  // Paced: when the line from the host is free again (the last byte read
  // has arrived by then).
  Instant inputFreeAt_{};

  struct Scheduled {
    Instant at;
    std::uint8_t byte;
    bool busy;
    bool last;
  };
  std::deque<Scheduled> output_;

  struct CachedReply {
    std::uint8_t seq = 0;
    std::uint8_t command = 0;
    std::string reply;
    StatusBytes status{};
  };
  std::optional<CachedReply> last_;
  unsigned garbageCursor_ = 0;
};

}  // namespace kalvento::sim
