#include "PrinterLink.h"

#include <array>

#include "Cp1250.h"

namespace kalvento::sim {
namespace {

// Line noise that never looks like a frame start (0x01), a refusal (0x15) or
// software flow control (0x11, 0x13), so the host must simply skip it.
constexpr std::array<std::uint8_t, 8> kGarbage = {0xAA, 0x55, 0xFF, 0x00, 0x7E, 0x80, 0x02, 0x03};

}  // namespace

PrinterLink::PrinterLink(FiscalPrinter& printer, Journal& journal, std::function<void()> onMemoryChanged)
    : printer_(printer), journal_(journal), onMemoryChanged_(std::move(onMemoryChanged)) {}

void PrinterLink::PowerOff() {
  faults_.powerOff = true;
  parser_.Reset();
  output_.clear();
  inputFreeAt_ = {};
  gaps_.Forget();
}

void PrinterLink::HostLeft() {
  parser_.Reset();
  output_.clear();
  inputFreeAt_ = {};
  gaps_.Forget();
}

void PrinterLink::Receive(const std::uint8_t* bytes, std::size_t size, Instant now) {
  counters_.bytesIn += size;
  if (faults_.powerOff) return;
  if (!timing_.pace) {
    if (size > 0) gaps_.RequestByte(now);
    for (const ParsedFrame& frame : parser_.Feed(bytes, size, now)) Handle(frame, now);
    return;
  }
  // The host's write reached us at once through the pseudo-terminal; on the
  // line each byte arrives a byte time after the one before it.
  const auto byteTime = std::chrono::duration_cast<Instant::duration>(kByteTime);
  for (std::size_t i = 0; i < size; ++i) {
    gaps_.RequestByte(std::max(now, inputFreeAt_));
    inputFreeAt_ = std::max(now, inputFreeAt_) + byteTime;
    for (const ParsedFrame& frame : parser_.Feed(bytes + i, 1, inputFreeAt_)) Handle(frame, inputFreeAt_);
  }
}

void PrinterLink::Handle(const ParsedFrame& frame, Instant now) {
  Instant at = output_.empty() ? now : std::max(now, output_.back().at);
  if (frame.bad) {
    Json entry;
    entry["type"] = "refusal";
    entry["reason"] = "bad frame";
    journal_.Append(std::move(entry));
    Schedule(kRefusalByte, at, false, true);
    return;
  }
  const Request& request = frame.request;
  gaps_.Request(request.command);
  if (faults_.refuseNext > 0) {
    --faults_.refuseNext;
    Json entry;
    entry["type"] = "refusal";
    entry["reason"] = "injected";
    entry["seq"] = request.seq;
    entry["cmd"] = request.command;
    journal_.Append(std::move(entry));
    Schedule(kRefusalByte, at, false, true);
    return;
  }

  int printedLines = 0;
  if (last_ && last_->seq == request.seq && last_->command == request.command) {
    // The host lost our reply and asks again: answer, but do not do it twice.
    Json entry;
    entry["type"] = "retransmission";
    entry["seq"] = request.seq;
    entry["cmd"] = request.command;
    entry["data"] = Cp1250ToUtf8(request.data);
    journal_.Append(std::move(entry));
  } else {
    CommandResult result = printer_.Execute(request.command, request.data, request.seq);
    if (result.changed && onMemoryChanged_) onMemoryChanged_();
    last_ = CachedReply{request.seq, request.command, std::move(result.reply), result.status};
    printedLines = result.printedLines;
    if (faults_.powerOffAfter != 0 && faults_.powerOffAfter == request.command) {
      // Done and printed; the reply never leaves.
      faults_.powerOffAfter = 0;
      PowerOff();
      return;
    }
  }

  at += faults_.replyDelay;
  for (; faults_.garbageNext > 0; --faults_.garbageNext) Schedule(kGarbage[garbageCursor_++ % kGarbage.size()], at);
  const auto busy = timing_.printPerLine * printedLines;
  counters_.printing += busy;
  if (busy > kBusyInterval) {
    for (auto tick = kBusyInterval; tick < busy; tick += kBusyInterval) Schedule(kBusyByte, at + tick, true);
  }
  at += busy;
  const bool corrupt = faults_.corruptNext > 0;
  if (corrupt) --faults_.corruptNext;
  ScheduleAll(BuildReplyFrame(last_->seq, last_->command, last_->reply, last_->status, corrupt), at);
}

void PrinterLink::Schedule(std::uint8_t byte, Instant at, bool busy, bool last) {
  const Instant previous = output_.empty() ? Instant{} : output_.back().at;
  // Paced, a byte is the host's once it has crossed the line: a byte time
  // after it was ready and the byte before it had arrived.
  if (timing_.pace) at = std::max(at, previous) + std::chrono::duration_cast<Instant::duration>(kByteTime);
  else at = std::max(at, previous);
  output_.push_back({at, byte, busy, last});
}

void PrinterLink::ScheduleAll(const std::vector<std::uint8_t>& bytes, Instant at) {
  for (std::size_t i = 0; i < bytes.size(); ++i) Schedule(bytes[i], at, false, i + 1 == bytes.size());
}

std::optional<Instant> PrinterLink::NextOutputAt() const {
  if (output_.empty()) return std::nullopt;
  return output_.front().at;
}

std::vector<std::uint8_t> PrinterLink::TakeOutput(Instant now) {
  std::vector<std::uint8_t> due;
  while (!output_.empty() && output_.front().at <= now) {
    due.push_back(output_.front().byte);
    ++(output_.front().busy ? counters_.busyBytesOut : counters_.bytesOut);
    if (output_.front().last) gaps_.ReplySent(output_.front().at, now);
    output_.pop_front();
  }
  return due;
}

}  // namespace kalvento::sim
