#include "FrameCodec.h"

namespace kalvento::sim {
namespace {

// Length byte 0x24 + n for n data bytes; the whole frame is n + 10 bytes.
constexpr std::size_t kRequestOverhead = 10;
constexpr std::uint8_t kMinRequestLength = 0x24;

bool ValidRequest(const std::vector<std::uint8_t>& f) {
  const std::size_t n = f.size() - kRequestOverhead;
  if (f[4 + n] != kChecksumMark || f[9 + n] != kEndByte) return false;
  if (f[2] < 0x20 || f[2] > 0x7F || f[3] < 0x20 || f[3] > 0x7F) return false;
  unsigned sum = 0;
  for (std::size_t i = 1; i <= 4 + n; ++i) sum += f[i];
  const auto expected = EncodeChecksum(sum);
  for (std::size_t i = 0; i < 4; ++i)
    if (f[5 + n + i] != expected[i]) return false;
  return true;
}

}  // namespace

std::array<std::uint8_t, 4> EncodeChecksum(unsigned sum) {
  sum &= 0xFFFF;
  return {static_cast<std::uint8_t>(((sum >> 12) & 0xF) + 0x30), static_cast<std::uint8_t>(((sum >> 8) & 0xF) + 0x30),
          static_cast<std::uint8_t>(((sum >> 4) & 0xF) + 0x30), static_cast<std::uint8_t>((sum & 0xF) + 0x30)};
}

std::vector<ParsedFrame> RequestParser::Feed(const std::uint8_t* bytes, std::size_t size, Instant now) {
  std::vector<ParsedFrame> frames;
  if (!buffer_.empty() && now - started_ > kFrameTimeout) buffer_.clear();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    if (buffer_.empty()) {
      if (b != kStartByte) continue;  // noise between frames
      started_ = now;
      buffer_.push_back(b);
      continue;
    }
    buffer_.push_back(b);
    if (buffer_.size() == 2) {
      if (b == kStartByte) {
        // A stray 0x01 just before the real frame: start again from this one.
        buffer_.pop_back();
        started_ = now;
        continue;
      }
      // The length byte alone can already condemn the frame.
      if (b < kMinRequestLength || b > kMinRequestLength + kMaxRequestData) {
        frames.push_back({true, {}});
        buffer_.clear();
      }
      continue;
    }
    const std::size_t total = buffer_[1] - kMinRequestLength + kRequestOverhead;
    if (buffer_.size() < total) continue;
    ParsedFrame frame;
    if (ValidRequest(buffer_)) {
      frame.request.seq = buffer_[2];
      frame.request.command = buffer_[3];
      frame.request.data.assign(buffer_.begin() + 4, buffer_.end() - 6);
    } else {
      frame.bad = true;
    }
    frames.push_back(std::move(frame));
    buffer_.clear();
  }
  return frames;
}

// Frames are laid out in a vector of their final size and filled by
// position: the same bytes as appending them one by one, in a form GCC 12's
// overflow checks do not misread at -O3.
std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t seq, std::uint8_t command, std::string_view data) {
  std::vector<std::uint8_t> f(data.size() + kRequestOverhead);
  f[0] = kStartByte;
  f[1] = static_cast<std::uint8_t>(kMinRequestLength + data.size());
  f[2] = seq;
  f[3] = command;
  std::size_t at = 4;
  for (const char c : data) f[at++] = static_cast<std::uint8_t>(c);
  f[at++] = kChecksumMark;
  unsigned sum = 0;
  for (std::size_t i = 1; i < at; ++i) sum += f[i];
  for (const std::uint8_t c : EncodeChecksum(sum)) f[at++] = c;
  f[at] = kEndByte;
  return f;
}

std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t seq, std::uint8_t command, std::string_view data,
                                          const StatusBytes& status, bool corruptChecksum) {
  if (data.size() > kMaxReplyData) data = data.substr(0, kMaxReplyData);
  std::vector<std::uint8_t> f(data.size() + status.size() + 11);
  f[0] = kStartByte;
  f[1] = static_cast<std::uint8_t>(0x2B + data.size());
  f[2] = seq;
  f[3] = command;
  std::size_t at = 4;
  for (const char c : data) f[at++] = static_cast<std::uint8_t>(c);
  f[at++] = kStatusMark;
  // The high bit keeps a status byte from ever looking like a control byte.
  for (const std::uint8_t s : status) f[at++] = static_cast<std::uint8_t>(0x80 | (s & 0x3F));
  f[at++] = kChecksumMark;
  unsigned sum = 0;
  for (std::size_t i = 1; i < at; ++i) sum += f[i];
  if (corruptChecksum) sum ^= 0x5A5A;
  for (const std::uint8_t c : EncodeChecksum(sum)) f[at++] = c;
  f[at] = kEndByte;
  return f;
}

}  // namespace kalvento::sim
