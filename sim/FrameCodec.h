// FrameCodec: the printer's side of the FP-550 frames.
//
// RequestParser turns the bytes the host sends into requests, whatever the
// chunks they arrive in: bytes before 0x01 are ignored, a frame that is not
// complete 500 ms after its 0x01 is dropped, and a frame whose length byte,
// terminators, checksum or sequence/command bytes are wrong is reported as bad
// (the printer answers it with the single byte 0x15).
//
// BuildReplyFrame builds the reply: 0x01, length 0x2B + m, sequence, command,
// data, 0x04, six status bytes each sent as 0x80 | bits, 0x05, four checksum
// characters (nibble + 0x30) over the length byte through 0x05, 0x03.
//
// Written apart from the host's printer/FrameCodec on purpose: the simulator
// is what the host's codec is tested against, so it must not share its faults
// (sim/README.md). Plain values; a parser belongs to one line and is not
// thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::sim {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint8_t kStartByte = 0x01;
inline constexpr std::uint8_t kEndByte = 0x03;
inline constexpr std::uint8_t kStatusMark = 0x04;
inline constexpr std::uint8_t kChecksumMark = 0x05;
inline constexpr std::uint8_t kRefusalByte = 0x15;
inline constexpr std::uint8_t kBusyByte = 0x16;

// The host never sends more than 204 data bytes (length byte 0xF0).
inline constexpr std::size_t kMaxRequestData = 204;
// The reply's length byte 0x2B + m must fit in one byte.
inline constexpr std::size_t kMaxReplyData = 0xFF - 0x2B;
// A frame not completed within this time after its 0x01 is forgotten.
inline constexpr std::chrono::milliseconds kFrameTimeout{500};

using StatusBytes = std::array<std::uint8_t, 6>;  // low six bits of each byte

struct Request {
  std::uint8_t seq = 0;
  std::uint8_t command = 0;
  std::string data;  // raw bytes as sent (CP1250 text, tax letters)
};

// One event of the parser: a complete valid request, or a bad frame.
struct ParsedFrame {
  bool bad = false;
  Request request;  // meaningful when !bad
};

class RequestParser {
 public:
  // Feeds bytes that arrived at `now`; returns the frames they completed, in order.
  std::vector<ParsedFrame> Feed(const std::uint8_t* bytes, std::size_t size, Instant now);
  // Forgets a partial frame (power cut).
  void Reset() { buffer_.clear(); }
  bool InFrame() const { return !buffer_.empty(); }

 private:
  std::vector<std::uint8_t> buffer_;  // from the 0x01 of the frame under way
  Instant started_{};
};

// The four checksum characters of a 16-bit sum, most significant nibble first.
std::array<std::uint8_t, 4> EncodeChecksum(unsigned sum);

// The request frame of the host for `seq`, `command`, `data` (for tests and
// scripted hosts).
std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t seq, std::uint8_t command, std::string_view data);

// The reply frame; `data` longer than kMaxReplyData is cut. With
// `corruptChecksum` the checksum characters are altered so the host rejects it.
std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t seq, std::uint8_t command, std::string_view data,
                                          const StatusBytes& status, bool corruptChecksum = false);

}  // namespace kalvento::sim
