// Ready-made answers of a printer for the scripted line: good replies, broken
// ones (named after what is broken) and the single-byte answers.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include "FrameCodec.h"
#include "ScriptedSerialLine.h"

namespace kalvento::testing {

// Status bytes as the FP-550 sends them with no bit set: bit 7 always on.
inline constexpr std::array<std::uint8_t, 6> kIdleStatus{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

inline Bytes ReplyFrame(std::uint8_t sequence, std::uint8_t command, std::string_view data = {},
                        const std::array<std::uint8_t, 6>& status = kIdleStatus) {
  return fp550::BuildReply(sequence, command, data, status);
}

// A frame whose checksum no longer matches its bytes.
inline Bytes WithBadChecksum(Bytes frame) {
  frame[frame.size() - 2] ^= 0x01;
  return frame;
}

// The whole frame in one read.
inline Answer Whole(const Bytes& frame) { return Answer{{frame}}; }

// The frame cut into reads of the given sizes, the rest in one last read.
inline Answer InChunks(const Bytes& frame, std::initializer_list<std::size_t> sizes) {
  Answer answer;
  std::size_t at = 0;
  for (const std::size_t size : sizes) {
    if (at >= frame.size()) break;
    const std::size_t n = std::min(size, frame.size() - at);
    answer.reads.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                              frame.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  if (at < frame.size()) answer.reads.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
  return answer;
}

inline Answer Refusal() { return Answer{{{fp550::kRefusal}}}; }
inline Answer Silence() { return Answer{}; }

// `count` busy bytes (0x16, one per read), then `then`.
inline Answer BusyThen(int count, const Bytes& then) {
  Answer answer;
  for (int i = 0; i < count; ++i) answer.reads.push_back({fp550::kBusy});
  answer.reads.push_back(then);
  return answer;
}

}  // namespace kalvento::testing
