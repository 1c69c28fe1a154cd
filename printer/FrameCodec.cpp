/*
 * Builds and checks the frames exchanged with the printer. Both builders lay out the bytes up to
 * the checksum mark and leave the rest to CloseFrame, which sums what is already there, so the
 * mark has to be in place before it runs. ParseRequest goes the other way and compares the
 * received checksum with one it computes itself.
 */
#include "FrameCodec.h"

#include <numeric>
#include <stdexcept>

namespace kalvento::fp550 {

std::uint16_t Sum(std::span<const std::uint8_t> bytes) {
  // The cast cannot cut a frame's sum: at most 223 bytes are summed, and 223 * 255 is 56865.
  return static_cast<std::uint16_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

std::array<std::uint8_t, 4> EncodeChecksum(std::uint16_t sum) {
  // The sum 0x01A7 becomes 30 31 3A 37; nibbles above 9 give the characters ':' to '?', not
  // letters.
  return {static_cast<std::uint8_t>(0x30 + ((sum >> 12) & 0x0F)), static_cast<std::uint8_t>(0x30 + ((sum >> 8) & 0x0F)),
          static_cast<std::uint8_t>(0x30 + ((sum >> 4) & 0x0F)), static_cast<std::uint8_t>(0x30 + (sum & 0x0F))};
}

std::uint16_t DecodeChecksum(std::span<const std::uint8_t, 4> chars) {
  std::uint16_t value = 0;
  for (const std::uint8_t c : chars) value = static_cast<std::uint16_t>((value << 4) | (c & 0x0F));
  return value;
}

namespace {

// Appends the checksum of everything after the start byte, and the end byte.
void CloseFrame(std::vector<std::uint8_t>& frame) {
  const auto checksum = EncodeChecksum(Sum(std::span(frame).subspan(1)));
  frame.insert(frame.end(), checksum.begin(), checksum.end());
  frame.push_back(kEnd);
}

}  // namespace

void BuildRequest(std::vector<std::uint8_t>& frame, std::uint8_t sequence, int command, std::string_view data) {
  // Both checks come before the clear, so a throw leaves the caller's buffer as it was.
  if (command < kFirstCommand || command > kLastCommand) throw std::invalid_argument("command out of range");
  if (data.size() > kMaxRequestData) throw std::invalid_argument("request data too long");
  frame.clear();
  frame.push_back(kStart);
  frame.push_back(RequestLengthByte(data.size()));
  frame.push_back(sequence);
  frame.push_back(static_cast<std::uint8_t>(command));
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(kChecksumMark);
  CloseFrame(frame);
}

std::vector<std::uint8_t> BuildRequest(std::uint8_t sequence, int command, std::string_view data) {
  std::vector<std::uint8_t> frame;
  BuildRequest(frame, sequence, command, data);
  return frame;
}

std::vector<std::uint8_t> BuildReply(std::uint8_t sequence, std::uint8_t command, std::string_view data,
                                     const std::array<std::uint8_t, kStatusBytes>& status) {
  if (data.size() > kMaxReplyData) throw std::invalid_argument("reply data too long");
  // Room for the whole frame first: GCC 12 at -O3 misreads an append to a
  // vector that starts from a braced list as writing past its end.
  std::vector<std::uint8_t> frame;
  // The 11 are start, length, sequence, command, two marks, four checksum characters and the end
  // byte.
  frame.reserve(data.size() + kStatusBytes + 11);
  frame.push_back(kStart);
  frame.push_back(ReplyLengthByte(data.size()));
  frame.push_back(sequence);
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(kStatusMark);
  frame.insert(frame.end(), status.begin(), status.end());
  frame.push_back(kChecksumMark);
  CloseFrame(frame);
  return frame;
}

std::optional<Request> ParseRequest(std::span<const std::uint8_t> frame) {
  // The smallest request (no data) is 10 bytes: 01 len seq cmd 05 c c c c 03.
  if (frame.size() < 10 || frame[0] != kStart) return std::nullopt;
  // A length byte below 0x20 makes FrameSize return 0, which also fails here.
  if (FrameSize(frame[1]) != frame.size()) return std::nullopt;
  // Six bytes close the frame: the mark, four checksum characters and the end. In the 10-byte
  // frame the mark is at index 4.
  const std::size_t mark = frame.size() - 6;
  if (frame[mark] != kChecksumMark || frame.back() != kEnd) return std::nullopt;
  // Starting at index 1, `mark` bytes reach up to and including the mark itself, the same range
  // CloseFrame sums.
  if (DecodeChecksum(frame.subspan(mark + 1).first<4>()) != Sum(frame.subspan(1, mark))) return std::nullopt;
  Request request;
  request.sequence = frame[2];
  request.command = frame[3];
  request.data.assign(frame.begin() + 4, frame.begin() + static_cast<std::ptrdiff_t>(mark));
  return request;
}

}  // namespace kalvento::fp550
