// FrameCodec: the byte layout of the FP-550's request and reply frames.
//
// Pure functions, safe from any thread. The host builds requests and checks
// replies (P00_fpsend); the scripted printers of the host's tests parse
// requests and build replies. The printer simulator has a codec of its own on
// purpose, so that it can catch this one's faults (sim/README.md).
//
// Request: 01 len seq cmd data... 05 c c c c 03, len = 0x24 + data size.
// Reply:   01 len seq cmd data... 04 s0..s5 05 c c c c 03, len = 0x2B + data size.
// The length byte counts 0x20 plus the bytes from itself to the 0x05. The
// checksum is the 16-bit sum of the bytes from the length byte to the 0x05,
// sent as four characters, most significant nibble first, each 0x30 + nibble.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::fp550 {

inline constexpr std::uint8_t kStart = 0x01;         // first byte of every frame
inline constexpr std::uint8_t kEnd = 0x03;           // last byte of every frame
inline constexpr std::uint8_t kStatusMark = 0x04;    // reply: data ends, status begins
inline constexpr std::uint8_t kChecksumMark = 0x05;  // last byte under the checksum
inline constexpr std::uint8_t kRefusal = 0x15;       // the printer's "send that again"
inline constexpr std::uint8_t kBusy = 0x16;          // sent every 60 ms while printing

inline constexpr int kFirstCommand = 0x20;
inline constexpr int kLastCommand = 0x7F;
inline constexpr std::uint8_t kFirstSequence = 0x20;
inline constexpr std::uint8_t kLastSequence = 0x7F;

// The length byte tops out at 0xF0 for requests and 0xFF for replies.
inline constexpr std::size_t kMaxRequestData = 204;
inline constexpr std::size_t kMaxReplyData = 0xFF - 0x2B;
inline constexpr std::size_t kStatusBytes = 6;

// Length byte of a request or reply carrying `dataSize` bytes.
constexpr std::uint8_t RequestLengthByte(std::size_t dataSize) { return static_cast<std::uint8_t>(0x24 + dataSize); }
constexpr std::uint8_t ReplyLengthByte(std::size_t dataSize) { return static_cast<std::uint8_t>(0x2B + dataSize); }
// Whole frame size (0x01 through 0x03) for a length byte; the same rule holds
// for requests and replies.
constexpr std::size_t FrameSize(std::uint8_t lengthByte) { return lengthByte >= 0x20 ? lengthByte - 0x20u + 6u : 0u; }

// 16-bit sum of the bytes, each taken unsigned.
std::uint16_t Sum(std::span<const std::uint8_t> bytes);
// The four checksum characters of `sum`.
std::array<std::uint8_t, 4> EncodeChecksum(std::uint16_t sum);
// The value of four checksum characters: the low four bits of each, most
// significant first (so any byte decodes; a peer's faults show as a mismatch).
std::uint16_t DecodeChecksum(std::span<const std::uint8_t, 4> chars);

// Replaces `frame` by the request frame. Throws std::invalid_argument when the
// command is outside 0x20..0x7F or data exceeds kMaxRequestData. `frame` is an
// out-parameter so the process-wide frame buffer keeps its storage.
void BuildRequest(std::vector<std::uint8_t>& frame, std::uint8_t sequence, int command, std::string_view data);
std::vector<std::uint8_t> BuildRequest(std::uint8_t sequence, int command, std::string_view data);

// The reply frame, status bytes sent as given (the FP-550 sets bit 7 of each).
// Throws std::invalid_argument when data exceeds kMaxReplyData.
std::vector<std::uint8_t> BuildReply(std::uint8_t sequence, std::uint8_t command, std::string_view data,
                                     const std::array<std::uint8_t, kStatusBytes>& status);

struct Request {
  std::uint8_t sequence = 0;
  std::uint8_t command = 0;
  std::string data;
};

// Checks one complete request frame (exactly FrameSize(frame[1]) bytes):
// start byte, length byte matching the frame's size, 0x05 in place, checksum
// and final 0x03. Returns nothing when any of them fails.
std::optional<Request> ParseRequest(std::span<const std::uint8_t> frame);

}  // namespace kalvento::fp550
