// The frame exchange byte by byte, against a scripted line: request frames,
// sequence numbers, the four attempts and every transport result code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "P00_fpcommand.h"
#include "PrinterReplies.h"

namespace kalvento {
namespace {

using testing::Answer;
using testing::BusyThen;
using testing::Bytes;
using testing::InChunks;
using testing::Refusal;
using testing::ReplyFrame;
using testing::ScriptedSerialLine;
using testing::Silence;
using testing::Whole;
using testing::WithBadChecksum;

constexpr std::uint8_t kFirstSeq = 0x20;
// This command is used wherever the command number itself does not matter.
constexpr int kReadClock = 62;

// A new Exchange starts a new port, so its first command has sequence 0x20. The line must be
// declared before the port and the port before the record, as each is built from the one above.
struct Exchange {
  ScriptedSerialLine line;
  PrinterPort port{line};
  FPCommand00 record{port};
};

// The length byte is 0x20 plus the count of bytes from itself through the 0x05 mark: four without
// data, so 0x24. The checksum adds up the same bytes: 24+20+3E+05 = 0x87, sent as 30 30 38 37.
// With "T" the length is 0x25 and the sum 0xEB.
TEST(RequestFrame, MatchesTheDocumentedBytes) {
  Exchange x;
  x.line.Script({Whole(ReplyFrame(0x20, 62)), Whole(ReplyFrame(0x21, 76))});

  x.record.Execute(62, "");
  x.record.Execute(76, "T");

  ASSERT_EQ(x.line.Writes().size(), 2u);
  EXPECT_EQ(x.line.Writes()[0], (Bytes{0x01, 0x24, 0x20, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x37, 0x03}));
  EXPECT_EQ(x.line.Writes()[1], (Bytes{0x01, 0x25, 0x21, 0x4C, 0x54, 0x05, 0x30, 0x30, 0x3E, 0x3B, 0x03}));
  EXPECT_EQ(x.record.Error, 0);
}

TEST(ReplyFrame, MatchesTheLayoutByHand) {
  // 2D+20+3E+4F+4B+04+80*5+88+05 = 0x0436.
  EXPECT_EQ(ReplyFrame(0x20, 0x3E, "OK", {0x80, 0x80, 0x80, 0x80, 0x80, 0x88}),
            (Bytes{0x01, 0x2D, 0x20, 0x3E, 0x4F, 0x4B, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x88, 0x05, 0x30, 0x34, 0x33,
                   0x36, 0x03}));
}

// The longest request has length byte 0x20 + 4 + 204 = 0xF0. Another six bytes, the start byte,
// four checksum characters and the end byte, lie outside or beside that count of 208, making 214.
TEST(RequestFrame, CarriesUpTo204DataBytes) {
  Exchange x;
  x.line.Script({Whole(ReplyFrame(kFirstSeq, 42))});

  x.record.Execute(42, std::string(204, 'A'));

  ASSERT_EQ(x.line.Writes().size(), 1u);
  EXPECT_EQ(x.line.Writes()[0].size(), 214u);
  EXPECT_EQ(x.line.Writes()[0][1], 0xF0);
  EXPECT_EQ(x.record.Error, 0);
}

// 31 and 128 are the nearest numbers outside the accepted range, and 205 is one byte more than
// fits. The checks come before any write, so the line stays untouched.
TEST(RequestFrame, RefusesWhatCannotBeSentWithoutTouchingTheLine) {
  Exchange x;
  x.record.Execute(31, "");
  EXPECT_EQ(x.record.Error, 1);
  x.record.Execute(128, "");
  EXPECT_EQ(x.record.Error, 1);
  x.record.Execute(42, std::string(205, 'A'));
  EXPECT_EQ(x.record.Error, 2);
  EXPECT_TRUE(x.line.Writes().empty());

  // Out-of-range numbers leave the counter alone; too much data uses up 0x20.
  x.line.Script({Whole(ReplyFrame(0x21, 62))});
  x.record.Execute(62, "");
  ASSERT_EQ(x.line.Writes().size(), 1u);
  EXPECT_EQ(x.line.Writes()[0][2], 0x21);
  EXPECT_EQ(x.record.Error, 0);
}

// The range 0x20 to 0x7F holds 96 values, so write index 0x5F is the last of the first round and
// the 97th command starts again at 0x20. The assertion inside the loop stops at the first
// mismatch, since the replies after it depend on the counter being in step.
TEST(Sequence, StartsAt0x20AndWrapsAfter0x7F) {
  Exchange x;
  for (int seq = 0x20; seq <= 0x7F; ++seq) {
    x.line.Script({Whole(ReplyFrame(static_cast<std::uint8_t>(seq), kReadClock))});
    x.record.Execute(kReadClock, "");
    ASSERT_EQ(x.record.Error, 0) << "sequence " << seq;
  }
  x.line.Script({Whole(ReplyFrame(0x20, kReadClock))});
  x.record.Execute(kReadClock, "");

  EXPECT_EQ(x.line.Writes().front()[2], 0x20);
  EXPECT_EQ(x.line.Writes()[0x5F][2], 0x7F);
  EXPECT_EQ(x.line.Writes().back()[2], 0x20);
  EXPECT_EQ(x.record.Error, 0);
}

// The attempts meet silence, a refusal, a damaged reply and at last a good one. The good reply
// carries the first sequence byte, so it would be rejected if a retry had moved the counter on.
TEST(Sequence, EveryAttemptOfOneCommandReusesIt) {
  Exchange x;
  x.line.Script({Silence(), Refusal(), Whole(WithBadChecksum(ReplyFrame(kFirstSeq, kReadClock))),
                 Whole(ReplyFrame(kFirstSeq, kReadClock))});

  x.record.Execute(kReadClock, "");

  ASSERT_EQ(x.line.Writes().size(), 4u);
  for (const Bytes& frame : x.line.Writes()) EXPECT_EQ(frame, x.line.Writes().front());
  EXPECT_EQ(x.record.Error, 0);
}

// One command (62, sequence 0x20) against a scripted printer.
struct ExchangeCase {
  const char* name;
  std::vector<Answer> answers;
  int expectedError;
  // Counts write calls, not attempts: a write that stays short is repeated within the same
  // attempt.
  std::size_t expectedWrites;
  // How many writes, from the first on, the line cuts short.
  int shortWrites = 0;
  std::string expectedReply = {};
};

Bytes Good() { return ReplyFrame(kFirstSeq, kReadClock, "26-07-24 10:30:05"); }

// The rows fix both the codes and their rank when attempts fail in different ways. Silence gives
// 3, a stop after the start byte 5, a stop after the length byte or in the body 7, a complete but
// unusable reply 8, and four refusals 4. Silence or a broken-off body in the first attempt still
// decides the code when three bad checksums follow, while a bad checksum or silence after three
// refusals replaces the refusal.
std::vector<ExchangeCase> ExchangeCases() {
  const Bytes good = Good();
  // This reply is valid in itself but carries sequence 0x7F where 0x20 is expected, like a late
  // answer to an earlier command.
  const Bytes stale = ReplyFrame(0x7F, kReadClock, "26-07-24 10:30:05");
  const Bytes otherCommand = ReplyFrame(kFirstSeq, 76, "0,0,0,0");
  // Sequence and command right, but only 14 body bytes: 01 2A 20 3E ... 03.
  const Bytes tooShort{0x01, 0x2A, 0x20, 0x3E, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05, 0x30, 0x30, 0x30, 0x30, 0x03};
  const Bytes lengthOnly{0x01, good[1]};
  // The start byte, the length byte and eight bytes of the body, after which the line goes quiet.
  const Bytes halfBody(good.begin(), good.begin() + 10);
  // In LengthBelow0x20 the good second answer is not fetched, as that fault ends the command after
  // one write. An attempt allows three writes: twelve short ones use up all four attempts and end
  // with code 3, whereas three use up only the first attempt and the fourth write succeeds.
  return {
      {"GoodReply", {Whole(good)}, 0, 1, 0, "26-07-24 10:30:05"},
      {"ReplyInChunks", {InChunks(good, {1, 2, 3, 5, 7})}, 0, 1, 0, "26-07-24 10:30:05"},
      {"ReplyAfterEmptyReadsInTheBody",
       {Answer{{{0x01, good[1]}, {good[2], good[3]}, {}, {}, {}, Bytes(good.begin() + 4, good.end())}}},
       0,
       1,
       0,
       "26-07-24 10:30:05"},
      {"BusyBytesBeforeTheReply", {BusyThen(100, good)}, 0, 1, 0, "26-07-24 10:30:05"},
      {"SilenceThenReply", {Silence(), Whole(good)}, 0, 2, 0, "26-07-24 10:30:05"},
      {"TwoRefusalsThenReply", {Refusal(), Refusal(), Whole(good)}, 0, 3, 0, "26-07-24 10:30:05"},
      {"FourRefusals", {Refusal(), Refusal(), Refusal(), Refusal()}, 4, 4},
      {"ThreeRefusalsThenBadChecksum", {Refusal(), Refusal(), Refusal(), Whole(WithBadChecksum(good))}, 8, 4},
      {"ThreeRefusalsThenSilence", {Refusal(), Refusal(), Refusal(), Silence()}, 3, 4},
      {"FourStaleSequences", {Whole(stale), Whole(stale), Whole(stale), Whole(stale)}, 8, 4},
      {"FourRepliesToAnotherCommand",
       {Whole(otherCommand), Whole(otherCommand), Whole(otherCommand), Whole(otherCommand)},
       8,
       4},
      {"FourBodiesTooShort", {Whole(tooShort), Whole(tooShort), Whole(tooShort), Whole(tooShort)}, 8, 4},
      {"SilenceThenThreeBadChecksums",
       {Silence(), Whole(WithBadChecksum(good)), Whole(WithBadChecksum(good)), Whole(WithBadChecksum(good))},
       3,
       4},
      {"NeverAnswers", {}, 3, 4},
      {"StopsAfterTheStartByte", {Whole({0x01}), Whole({0x01}), Whole({0x01}), Whole({0x01})}, 5, 4},
      {"StopsAfterTheLengthByte", {Whole(lengthOnly), Whole(lengthOnly), Whole(lengthOnly), Whole(lengthOnly)}, 7, 4},
      {"BodyIncompleteThenBadChecksum",
       {Whole(halfBody), Whole(WithBadChecksum(good)), Whole(WithBadChecksum(good)), Whole(WithBadChecksum(good))},
       7,
       4},
      {"LengthBelow0x20", {Whole({0x01, 0x1F}), Whole(good)}, 6, 1},
      {"OneShortWriteIsWrittenAgain", {Whole(good)}, 0, 2, 1, "26-07-24 10:30:05"},
      {"WritesThatStayShortLoseTheLine", {Whole(good)}, 3, 12, 12},
      {"ShortWritesOnlyInTheFirstAttempt", {Whole(good)}, 0, 4, 3, "26-07-24 10:30:05"},
  };
}

class FrameExchange : public ::testing::TestWithParam<ExchangeCase> {};

// The failing rows all have transport codes, and those must leave the status bytes at zero and the
// reply empty.
TEST_P(FrameExchange, EndsWithTheExpectedCode) {
  const ExchangeCase& c = GetParam();
  Exchange x;
  x.line.Script(c.answers);
  x.line.ShortenWrites(c.shortWrites);

  x.record.Execute(kReadClock, "");

  EXPECT_EQ(x.record.Error, c.expectedError);
  EXPECT_EQ(x.line.Writes().size(), c.expectedWrites);
  EXPECT_EQ(x.record.Reply, c.expectedReply);
  if (c.expectedError != 0) {
    EXPECT_EQ(x.record.Status, (std::array<std::uint8_t, 6>{}));
  }
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FrameExchange, ::testing::ValuesIn(ExchangeCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FrameExchangeBounds, BabblingLineEndsAsCommunicationLost) {
  // The default bound, on a line that never stops sending busy bytes.
  ScriptedSerialLine line;
  // No limits are passed, so the port uses the same defaults as the ExchangeLimits{} in the last
  // check.
  PrinterPort port(line);
  FPCommand00 record(port);
  line.Script({Answer{{}, fp550::kBusy}});

  record.Execute(kReadClock, "");

  EXPECT_EQ(record.Error, 3);
  EXPECT_TRUE(IsCommunicationLost(record.Error));
  EXPECT_EQ(line.Writes().size(), 1u) << "no attempt after the bound";
  // The byte that exceeds the bound has to be read before it can be counted, hence the one extra
  // read.
  EXPECT_EQ(line.Reads(), static_cast<long>(ExchangeLimits{}.ignoredBytesPerCommand) + 1);
}

// The budget of ten belongs to the command, not to an attempt. Six bytes before the silence and
// four after it use it up, and the next one ends the command during its second attempt. Counting
// anew per attempt would let the good reply through.
TEST(FrameExchangeBounds, IgnoredBytesAreCountedOverTheWholeCommand) {
  ScriptedSerialLine line;
  // The long busy wait keeps the clock out of this test, so only the byte count can end the
  // command.
  PrinterPort port(
      line, ExchangeLimits{.writesPerAttempt = 3, .ignoredBytesPerCommand = 10, .busyWait = std::chrono::minutes(10)});
  FPCommand00 record(port);
  const Bytes good = Good();

  // Six busy bytes then silence, then six more: the eleventh ends the command.
  Answer busyThenSilent = BusyThen(6, {});
  line.Script({busyThenSilent, BusyThen(6, good)});
  record.Execute(kReadClock, "");
  EXPECT_EQ(record.Error, 3);
  EXPECT_EQ(line.Writes().size(), 2u);

  // Within the bound the reply is taken.
  line.Script({BusyThen(10, ReplyFrame(0x21, kReadClock))});
  // Exactly ten ignored bytes are still allowed, and the new command starts with a full budget.
  // Its reply carries 0x21 because the failed command used up 0x20.
  record.Execute(kReadClock, "");
  EXPECT_EQ(record.Error, 0);
}

// The byte count is effectively switched off here, so only the time limit can end the command. The
// filler is 0x00, which shows that bytes other than the busy byte are skipped and limited too.
TEST(FrameExchangeBounds, SlowBabblingEndsWhenTheBusyTimeIsOver) {
  ScriptedSerialLine line;
  const auto busyWait = std::chrono::milliseconds(300);
  PrinterPort port(line,
                   ExchangeLimits{.writesPerAttempt = 3, .ignoredBytesPerCommand = SIZE_MAX, .busyWait = busyWait});
  FPCommand00 record(port);
  line.Script({Answer{{}, 0x00}});

  const auto start = std::chrono::steady_clock::now();
  record.Execute(kReadClock, "");

  EXPECT_EQ(record.Error, 3);
  EXPECT_EQ(line.Writes().size(), 1u);
  // Only the lower bound is checked, since a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, busyWait);
}

// The leftover is a complete reply with a stale sequence. If it were read as the answer, the
// attempt would fail and a second write would follow, so the single write shows that it was
// discarded.
TEST(FrameExchange, LeftoversOnTheLineArePurgedBeforeWriting) {
  Exchange x;
  x.line.Pending(ReplyFrame(0x7F, kReadClock));
  x.line.Script({Whole(Good())});

  x.record.Execute(kReadClock, "");

  EXPECT_EQ(x.record.Error, 0);
  EXPECT_EQ(x.line.Writes().size(), 1u);
}

// Bits 6 and 7 are dropped: 0xC1 becomes 0x01, 0xA8 becomes 0x28 and 0xBF becomes 0x3F. StatusBits
// is indexed by byte and then by bit, both from 0, and must agree with StatusByte and StatusBit.
// The bits chosen here match none of the status rules, so Error stays 0.
TEST(FrameExchange, KeepsTheLowSixStatusBitsAndClearsThemOnFailure) {
  Exchange x;
  x.line.Script({Whole(ReplyFrame(kFirstSeq, kReadClock, "1,2", {0xC1, 0x80, 0xA8, 0xBF, 0x80, 0x88}))});

  x.record.Execute(kReadClock, "");

  EXPECT_EQ(x.record.Error, 0);
  EXPECT_EQ(x.record.Status, (std::array<std::uint8_t, 6>{0x01, 0x00, 0x28, 0x3F, 0x00, 0x08}));
  EXPECT_TRUE(x.record.StatusBits[0][0]);
  EXPECT_FALSE(x.record.StatusBits[0][5]);
  EXPECT_TRUE(x.record.StatusBits[2][3]);
  EXPECT_TRUE(x.record.StatusBits[2][5]);
  EXPECT_TRUE(x.record.StatusBits[5][3]);
  EXPECT_EQ(x.record.StatusByte(3), 0x3F);
  EXPECT_EQ(x.record.StatusBit(5, 3), 1);
  EXPECT_EQ(x.record.StatusBit(5, 2), 0);
  EXPECT_EQ(x.record.Reply, "1,2");

  x.record.Execute(kReadClock, "");  // nothing scripted: the printer is silent

  EXPECT_EQ(x.record.Error, 3);
  EXPECT_EQ(x.record.Reply, "");
  EXPECT_EQ(x.record.Status, (std::array<std::uint8_t, 6>{}));
  // The single bits have to be cleared along with the bytes, or the two views would disagree after
  // a failure.
  EXPECT_FALSE(x.record.StatusBits[5][3]);
}

// The test does not open the line itself. The first command has to do it, and the second must find
// it open and leave it so.
TEST(FrameExchange, OpensTheLineOnceWhenNeeded) {
  Exchange x;
  x.line.Script({Whole(Good()), Whole(ReplyFrame(0x21, kReadClock))});

  x.record.Execute(kReadClock, "");
  x.record.Execute(kReadClock, "");

  EXPECT_TRUE(x.line.IsOpen());
  EXPECT_EQ(x.line.Opens(), 1);
}

// Length is the raw length byte, offset included, not the number of data bytes: 17 characters of
// data give 43 + 17 = 60.
TEST(FrameExchange, RecordShowsTheReplyHeader) {
  Exchange x;
  const Bytes good = Good();
  x.line.Script({Whole(good)});

  x.record.Execute(kReadClock, "");

  EXPECT_EQ(x.record.Seq, kFirstSeq);
  EXPECT_EQ(x.record.ReplyCommand, kReadClock);
  EXPECT_EQ(x.record.Length, good[1]);
  // The four checksum characters begin five bytes from the end, just before the closing 0x03.
  EXPECT_EQ(x.record.Checksum, fp550::DecodeChecksum(std::span(good).subspan(good.size() - 5).first<4>()));
}

}  // namespace
}  // namespace kalvento
