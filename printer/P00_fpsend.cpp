// The frame exchange of FPCommand00: one request, up to four attempts, one
// validated reply or a result code.
#include <chrono>
#include <span>

#include "FrameCodec.h"
#include "P00_fpcommand.h"

namespace kalvento {
namespace {

// Read calls in a row that may come back empty (a single byte) or short (the
// reply body) before the attempt gives up. With a 200 ms single-byte read,
// a silent printer costs 1.4 s per attempt.
constexpr int kReadsPerWait = 7;
// The body after the reply's length byte (sequence byte through 0x03) holds
// length - 28 bytes: the length counts 0x20 plus itself and the bytes up to
// 0x05, and the four checksum characters and 0x03 follow.
constexpr int kBodyLengthOffset = 28;
// The smallest body that can hold seq, cmd, 04, six status bytes, 05, checksum, 03.
constexpr std::size_t kMinBody = 15;

enum class ReplyStart { kStart, kRefusal, kSilent, kBabbling };

// Writes the whole frame, again from its first byte when a write comes back
// short, at most `writes` times. True once one write took the whole frame.
bool WriteWholeFrame(SerialLine& line, const std::vector<std::uint8_t>& frame, int writes) {
  for (int i = 0; i < writes; ++i) {
    if (line.Write(frame.data(), frame.size()) == frame.size()) return true;
  }
  return false;
}

// Reads one byte, allowing kReadsPerWait empty reads in a row.
bool ReadOneByte(SerialLine& line, std::uint8_t& byte) {
  for (int miss = 0; miss < kReadsPerWait; ++miss) {
    if (line.Read(&byte, 1) == 1) return true;
  }
  return false;
}

// Waits for 0x01 or 0x15. Any other byte restarts the count of empty reads
// and spends one of the command's `ignoredBudget`; past the budget or past
// `busyUntil` (on `clock`'s monotonic time) it ends the wait as babbling.
// A busy byte is the printer's sign of life while it prints (`port` hears it).
ReplyStart AwaitReplyStart(const PrinterPort& port, std::size_t& ignoredBudget, const Clock& clock,
                           Clock::MonotonicTime busyUntil) {
  SerialLine& line = port.Line();
  int misses = 0;
  while (misses < kReadsPerWait) {
    std::uint8_t byte = 0;
    if (line.Read(&byte, 1) != 1) {
      ++misses;
      continue;
    }
    if (byte == fp550::kStart) return ReplyStart::kStart;
    if (byte == fp550::kRefusal) return ReplyStart::kRefusal;
    if (ignoredBudget == 0 || clock.Monotonic() > busyUntil) return ReplyStart::kBabbling;
    --ignoredBudget;
    misses = 0;
    port.Progress();
  }
  return ReplyStart::kSilent;
}

// Fills `body` with at most kReadsPerWait read calls, each asking for all the
// bytes still missing (they may arrive in pieces of any size).
bool ReadBody(SerialLine& line, std::span<std::uint8_t> body) {
  std::size_t have = 0;
  for (int call = 0; call < kReadsPerWait && have < body.size(); ++call) {
    have += line.Read(body.data() + have, body.size() - have);
  }
  return have == body.size();
}

}  // namespace

std::uint8_t PrinterPort::NextSequence() {
  ++sequence_;
  if (sequence_ > fp550::kLastSequence || sequence_ < fp550::kFirstSequence) sequence_ = fp550::kFirstSequence;
  return static_cast<std::uint8_t>(sequence_);
}

void FPCommand00::Transmit() {
  Attempts = 0;
  Refusals = 0;
  Length = 0;
  Reply.clear();
  Checksum = 0;
  ReplyCommand = static_cast<std::uint8_t>(Command & 0xFF);
  Status.fill(0);
  for (auto& bits : StatusBits) bits.fill(false);

  if (Command < fp550::kFirstCommand || Command > fp550::kLastCommand) {
    Error = 1;
    return;
  }
  // Seq, Length and Checksum describe the reply once one is read, so the
  // request's own values are kept apart for the retries.
  const std::uint8_t sequence = port_->NextSequence();
  Seq = sequence;
  if (Data.size() > kMaxData) {
    Error = 2;
    return;
  }
  Length = fp550::RequestLengthByte(Data.size());

  SerialLine& line = port_->Line();
  std::vector<std::uint8_t>& frame = port_->FrameBuffer();
  fp550::BuildRequest(frame, sequence, Command, Data);
  Checksum = fp550::Sum(std::span(frame).subspan(1, frame.size() - 6));
  Error = 0;

  const ExchangeLimits& limits = port_->Limits();
  std::size_t ignoredBudget = limits.ignoredBytesPerCommand;
  const auto busyUntil = clock_->Monotonic() + limits.busyWait;
  int refusals = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Attempts = attempt + 1;
    port_->Progress();
    line.Purge();
    // The buffer held the last reply; the frame is the same at every attempt.
    fp550::BuildRequest(frame, sequence, Command, Data);
    if (!WriteWholeFrame(line, frame, limits.writesPerAttempt)) {
      Error = 3;
      continue;
    }
    // The request is on its way and changes nothing: the port's deferred
    // work runs while the printer reads it and answers.
    if (ChangesNothingInPrinter(Command)) port_->RunDeferredWork();

    switch (AwaitReplyStart(*port_, ignoredBudget, *clock_, busyUntil)) {
      case ReplyStart::kStart:
        break;
      case ReplyStart::kSilent:
        Error = 3;
        continue;
      case ReplyStart::kBabbling:
        Error = 3;
        return;
      case ReplyStart::kRefusal:
        Refusals = ++refusals;
        if (refusals == kAttempts) {
          Error = 4;
          return;
        }
        continue;
    }

    std::uint8_t length = 0;
    if (!ReadOneByte(line, length)) {
      Error = 5;
      continue;
    }
    Length = length;
    if (length < 0x20) {
      Error = 6;
      return;
    }

    const std::size_t k = length - kBodyLengthOffset;
    frame.assign(k, 0);
    if (!ReadBody(line, frame)) {
      Error = 7;
      continue;
    }

    // A failed check below sends the same frame again and leaves Error alone.
    const std::span<const std::uint8_t> b(frame);
    Seq = b[0];
    if (b[0] != sequence) continue;
    ReplyCommand = b[1];
    if (b[1] != Command) continue;
    if (k < kMinBody || b[k - 1] != fp550::kEnd || b[k - 6] != fp550::kChecksumMark ||
        b[k - 13] != fp550::kStatusMark) {
      continue;
    }
    const std::uint16_t sum = static_cast<std::uint16_t>(length + fp550::Sum(b.first(k - 5)));
    Checksum = fp550::DecodeChecksum(b.subspan(k - 5).first<4>());
    if (sum != Checksum) continue;

    Reply.assign(b.begin() + 2, b.begin() + static_cast<std::ptrdiff_t>(k - 13));
    for (std::size_t i = 0; i < Status.size(); ++i) {
      Status[i] = b[k - 12 + i] & 0x3F;
      for (std::size_t j = 0; j < StatusBits[i].size(); ++j) StatusBits[i][j] = (Status[i] >> j) & 1;
    }
    Error = 0;
    return;
  }
  if (Error == 0) Error = 8;
}

}  // namespace kalvento
