// The request parser that stands in for the printer's side of the line: a
// good frame is read back, each kind of damage is rejected.
#include <gtest/gtest.h>

#include <functional>

#include "FrameCodec.h"

namespace kalvento {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The literal is split after \xC0 because the digits that follow would otherwise be read as part
// of the hex escape. The test also covers the highest sequence byte and a data byte above 0x7F.
TEST(FrameCodec, ReadsBackABuiltRequest) {
  const auto request = fp550::ParseRequest(fp550::BuildRequest(0x7F, 107,
                                                               "P\xC0"
                                                               "12,1.50,Hleb"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->sequence, 0x7F);
  EXPECT_EQ(request->command, 107);
  EXPECT_EQ(request->data,
            "P\xC0"
            "12,1.50,Hleb");
}

// Each character carries four bits, highest first, with 0x30 added: 0xFA0C becomes 3F 3A 30 3C.
// Decoding looks at the low four bits only, so 0x4A still reads as A and 0x7C as C.
TEST(FrameCodec, ChecksumCharactersDecodeByTheirLowBits) {
  EXPECT_EQ(fp550::EncodeChecksum(0x0087), (std::array<std::uint8_t, 4>{0x30, 0x30, 0x38, 0x37}));
  EXPECT_EQ(fp550::EncodeChecksum(0xFA0C), (std::array<std::uint8_t, 4>{0x3F, 0x3A, 0x30, 0x3C}));
  const std::array<std::uint8_t, 4> chars{0x3F, 0x4A, 0x30, 0x7C};
  EXPECT_EQ(fp550::DecodeChecksum(chars), 0xFA0C);
}

// Positions from the end rely on the fixed tail: the 0x05 mark, four checksum characters and 0x03.
// So size - 6 is the mark and size - 3 the third checksum character. Index 5 is the second data
// byte.
TEST(FrameCodec, RejectsDamagedRequests) {
  const Bytes good = fp550::BuildRequest(0x20, 48, "1;4719,1");
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"WrongStartByte", [](Bytes& f) { f[0] = 0x02; }},
      {"LengthByteTooLarge", [](Bytes& f) { f[1] += 1; }},
      {"LengthByteTooSmall", [](Bytes& f) { f[1] -= 1; }},
      {"DataByteChanged", [](Bytes& f) { f[5] ^= 0x40; }},
      {"ChecksumChanged", [](Bytes& f) { f[f.size() - 3] ^= 0x01; }},
      {"NoEndByte", [](Bytes& f) { f.back() = 0x00; }},
      {"ChecksumMarkMissing", [](Bytes& f) { f[f.size() - 6] = 0x04; }},
      {"CutShort", [](Bytes& f) { f.resize(f.size() - 1); }},
      {"OneByteTooMany", [](Bytes& f) { f.push_back(0x03); }},
  };
  for (const auto& c : cases) {
    // Each case damages its own copy, so the damage does not add up.
    Bytes frame = good;
    c.damage(frame);
    EXPECT_FALSE(fp550::ParseRequest(frame)) << c.name;
  }
}

// The longest reply data just fills the length byte: 43 + 212 = 0xFF. One byte more must throw,
// because the byte would wrap around. A command of 0x80 is refused as well.
TEST(FrameCodec, RefusesToBuildWhatTheLengthByteCannotCarry) {
  EXPECT_NO_THROW(fp550::BuildRequest(0x20, 42, std::string(fp550::kMaxRequestData, 'x')));
  EXPECT_THROW(fp550::BuildRequest(0x20, 42, std::string(fp550::kMaxRequestData + 1, 'x')), std::invalid_argument);
  EXPECT_THROW(fp550::BuildRequest(0x20, 0x80, ""), std::invalid_argument);
  const std::array<std::uint8_t, 6> status{};
  EXPECT_EQ(fp550::BuildReply(0x20, 42, std::string(fp550::kMaxReplyData, 'x'), status)[1], 0xFF);
  EXPECT_THROW(fp550::BuildReply(0x20, 42, std::string(fp550::kMaxReplyData + 1, 'x'), status), std::invalid_argument);
}

}  // namespace
}  // namespace kalvento
