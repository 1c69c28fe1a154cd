// The simulator's serial side: frames in any chunks, bad frames, the
// retransmission cache, wire faults and timing, driven by made-up instants.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "FiscalPrinter.h"
#include "FrameCodec.h"
#include "PrinterLink.h"

namespace kalvento::sim {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

// Drives the serial side without a port or any waiting: bytes go in together with an instant, and
// output is taken up to a chosen instant. The first tests check the request parser and the reply
// layout alone. The fixture then joins state, journal, fixed clock and printer behind one
// PrinterLink, so that a test can compare the bytes sent with the cash, the journal entries and
// the number of saves. Instants are offsets from this one.
const Instant kStart{};

TEST(RequestParserTest, KnownFramesInEveryChunkSize) {
  // The two request frames the host documentation gives byte by byte.
  const Bytes clock = {0x01, 0x24, 0x20, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x37, 0x03};
  // The length byte is 0x20 plus the bytes from itself through 0x05: here 5, so 0x25. The checksum
  // adds the same bytes, 0x25+0x21+0x4C+0x54+0x05 = 0xEB, and sends its four hex digits each plus
  // 0x30: 30 30 3E 3B.
  const Bytes status = {0x01, 0x25, 0x21, 0x4C, 0x54, 0x05, 0x30, 0x30, 0x3E, 0x3B, 0x03};
  EXPECT_EQ(BuildRequestFrame(0x20, 62, ""), clock);
  EXPECT_EQ(BuildRequestFrame(0x21, 76, "T"), status);

  Bytes stream = {0x00, 0x7F, 0x03};  // noise before the first frame
  stream.insert(stream.end(), clock.begin(), clock.end());
  stream.push_back(0x16);
  stream.insert(stream.end(), status.begin(), status.end());
  // The stream has 25 bytes: size 1 splits every field, 13 ends exactly on the first frame's last
  // byte, and 100 brings both frames in one call.
  for (const std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 13u, 100u}) {
    SCOPED_TRACE(chunk);
    RequestParser parser;
    std::vector<ParsedFrame> frames;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      auto got = parser.Feed(stream.data() + i, std::min(chunk, stream.size() - i), kStart);
      frames.insert(frames.end(), got.begin(), got.end());
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0].bad);
    EXPECT_EQ(frames[0].request.command, 62);
    EXPECT_EQ(frames[1].request.seq, 0x21);
    EXPECT_EQ(frames[1].request.data, "T");
  }
}

TEST(RequestParserTest, BrokenFramesAreReportedBad) {
  // This frame has 18 bytes: data from offset 4, 0x05 at size - 6, four checksum characters after
  // it and the end byte last. The offsets below rely on that layout.
  const Bytes good = BuildRequestFrame(0x30, 52, "S12*2.000");
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"data byte changed (checksum)", 5, '7'},
      {"checksum character changed", good.size() - 3, '?'},
      {"end byte missing", good.size() - 1, 0x04},
      {"0x05 misplaced (length says more)", good.size() - 6, 'x'},
      {"sequence below 0x20", 2, 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes broken = good;
    broken[c.offset] = c.value;
    RequestParser parser;
    const auto frames = parser.Feed(broken.data(), broken.size(), kStart);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].bad);
  }
  // The shortest request, with no data, has length 0x24, so 0x23 is reported at once, without
  // waiting for more bytes.
  RequestParser parser;
  const Bytes shortLength = {0x01, 0x23};
  ASSERT_EQ(parser.Feed(shortLength.data(), shortLength.size(), kStart).size(), 1u);
}

TEST(RequestParserTest, FrameNotCompletedWithin500MsIsDropped) {
  const Bytes frame = BuildRequestFrame(0x20, 62, "");
  RequestParser parser;
  EXPECT_TRUE(parser.Feed(frame.data(), 5, kStart).empty());
  // The rest arrives too late: it is noise, and the next frame goes through.
  EXPECT_TRUE(parser.Feed(frame.data() + 5, frame.size() - 5, kStart + milliseconds(501)).empty());
  EXPECT_EQ(parser.Feed(frame.data(), frame.size(), kStart + milliseconds(600)).size(), 1u);
  // Within the time it completes.
  EXPECT_TRUE(parser.Feed(frame.data(), 5, kStart + milliseconds(1000)).empty());
  // 499 ms after the first part, on the same parser, so the earlier timeout has left nothing
  // behind.
  EXPECT_EQ(parser.Feed(frame.data() + 5, frame.size() - 5, kStart + milliseconds(1499)).size(), 1u);
}

TEST(ReplyFrameTest, LayoutAndChecksum) {
  const Bytes reply = BuildReplyFrame(0x20, 62, "AB", {0x20, 0, 0x01, 0, 0, 0x08});
  // Length 0x2D is 0x20 plus 13 bytes: length, sequence, command, two of data, 0x04, six of status
  // and 0x05. Each status byte goes out with its top bit set, so 0x20 becomes 0xA0 and 0 becomes
  // 0x80.
  const Bytes expected = {0x01, 0x2D, 0x20, 0x3E, 'A', 'B', 0x04, 0xA0, 0x80, 0x81, 0x80, 0x80, 0x88, 0x05};
  ASSERT_EQ(reply.size(), expected.size() + 5);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply.begin()));
  // The sum starts at index 1 because the start byte is not part of the checksum.
  unsigned sum = 0;
  for (std::size_t i = 1; i < expected.size(); ++i) sum += expected[i];
  const auto cs = EncodeChecksum(sum);
  EXPECT_TRUE(std::equal(cs.begin(), cs.end(), reply.begin() + 14));
  EXPECT_EQ(reply.back(), 0x03);
  EXPECT_NE(BuildReplyFrame(0x20, 62, "AB", {}, true), BuildReplyFrame(0x20, 62, "AB", {}));
}

class PrinterLinkTest : public ::testing::Test {
 protected:
  Bytes Send(std::uint8_t seq, std::uint8_t command, std::string_view data, Instant at = kStart) {
    const Bytes frame = BuildRequestFrame(seq, command, data);
    link.Receive(frame.data(), frame.size(), at);
    // Instant::max() takes all that is queued, whenever it is due, so tests that do not look at
    // timing get the whole answer at once.
    return link.TakeOutput(Instant::max());
  }
  int Requests() const {
    int n = 0;
    for (const Json& e : journal.Entries()) n += e.at("type").get<std::string>() == "request" ? 1 : 0;
    return n;
  }

  // The order matters: members are built as declared, and the printer and the link are made from
  // the ones above them.
  PrinterState state;
  Journal journal;
  FixedClock clock{LocalTime{2026, 1, 2, 3, 4, 5, 0}};
  FiscalPrinter printer{state, journal, clock};
  int saves = 0;
  PrinterLink link{printer, journal, [this] { ++saves; }};
};

TEST_F(PrinterLinkTest, RetransmissionIsAnsweredFromTheCacheWithoutExecuting) {
  const Bytes first = Send(0x20, 70, "10.00");
  EXPECT_EQ(state.cash, 1000);
  EXPECT_EQ(saves, 1);
  const Bytes again = Send(0x20, 70, "10.00");
  EXPECT_EQ(again, first);
  EXPECT_EQ(state.cash, 1000) << "the deposit must not be made twice";
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Requests(), 1);
  EXPECT_EQ(journal.Entries().back().at("type").get<std::string>(), "retransmission");
  // Same sequence, other command: a new request.
  Send(0x20, 62, "");
  // A new sequence number makes the same deposit a new request, so cash goes from 1000 to 2000.
  Send(0x21, 70, "10.00");
  EXPECT_EQ(state.cash, 2000);
}

TEST_F(PrinterLinkTest, BadFrameAndInjectedRefusalsAnswer0x15AndExecuteNothing) {
  Bytes broken = BuildRequestFrame(0x20, 70, "10.00");
  // Changes the amount to 11.00 but leaves the checksum of 10.00, so the frame no longer matches
  // it.
  broken[5] ^= 1;
  link.Receive(broken.data(), broken.size(), kStart);
  EXPECT_EQ(link.TakeOutput(Instant::max()), Bytes{kRefusalByte});

  link.Faults().refuseNext = 2;
  EXPECT_EQ(Send(0x21, 70, "10.00"), Bytes{kRefusalByte});
  EXPECT_EQ(Send(0x21, 70, "10.00"), Bytes{kRefusalByte});
  EXPECT_EQ(state.cash, 0);
  // A refused request must not enter the cache: this third identical frame would then pass for a
  // retransmission and cash would stay 0.
  EXPECT_EQ(Send(0x21, 70, "10.00").front(), kStartByte);
  EXPECT_EQ(state.cash, 1000);
}

TEST_F(PrinterLinkTest, GarbageAndCorruptionTouchOnlyTheNextReplies) {
  const Bytes clean = Send(0x20, 99, "");
  link.Faults().garbageNext = 5;
  link.Faults().corruptNext = 1;
  const Bytes noisy = Send(0x21, 99, "");
  ASSERT_EQ(noisy.size(), clean.size() + 5);
  for (std::size_t i = 0; i < 5; ++i) {
    // Noise equal to a start or refusal byte could be read by the host as an answer.
    EXPECT_NE(noisy[i], kStartByte);
    EXPECT_NE(noisy[i], kRefusalByte);
  }
  const Bytes corrupted(noisy.begin() + 5, noisy.end());
  EXPECT_NE(corrupted, BuildReplyFrame(0x21, 99, state.taxNumber, printer.CurrentStatus()));
  EXPECT_EQ(Send(0x22, 99, ""), BuildReplyFrame(0x22, 99, state.taxNumber, printer.CurrentStatus()));
}

TEST_F(PrinterLinkTest, PrintingSendsBusyBytesEvery60MsUntilTheReply) {
  link.Timing().printPerLine = milliseconds(50);
  const Bytes frame = BuildRequestFrame(0x20, 69, "2");  // an X report prints 20 lines: 1 s
  link.Receive(frame.data(), frame.size(), kStart);
  EXPECT_EQ(link.NextOutputAt(), kStart + milliseconds(60));
  EXPECT_TRUE(link.TakeOutput(kStart + milliseconds(59)).empty());
  EXPECT_EQ(link.TakeOutput(kStart + milliseconds(60)), Bytes{kBusyByte});
  // What was taken before is gone from the output, so the byte of 60 ms is not counted again.
  const Bytes untilDone = link.TakeOutput(kStart + milliseconds(999));
  EXPECT_EQ(untilDone, Bytes(15, kBusyByte));  // 120 ms ... 960 ms
  const Bytes reply = link.TakeOutput(kStart + milliseconds(1000));
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.front(), kStartByte);
}

// Paced, both directions take the line's time: the reply starts once the
// request's last byte has arrived, every byte a byte time after the one
// before it; an injected delay comes on top, silent.
TEST_F(PrinterLinkTest, PacingSpendsOneByteTimeAtATimeBothWaysAndDelayIsSilent) {
  link.Timing().pace = true;
  link.Faults().replyDelay = milliseconds(300);
  const Bytes frame = BuildRequestFrame(0x20, 62, "");
  // The host wrote the frame in two pieces, the second after the line had
  // carried three bytes of the first.
  link.Receive(frame.data(), 5, kStart);
  link.Receive(frame.data() + 5, frame.size() - 5, kStart + kByteTime * 3);
  const auto requestArrived = kStart + kByteTime * static_cast<int>(frame.size());
  const auto firstByteAt = requestArrived + milliseconds(300) + kByteTime;
  EXPECT_EQ(link.NextOutputAt(), firstByteAt);
  const Bytes expected = BuildReplyFrame(0x20, 62, printer.ClockText(), printer.CurrentStatus());
  const auto lastByteAt = firstByteAt + kByteTime * static_cast<int>(expected.size() - 1);
  const Bytes early = link.TakeOutput(lastByteAt - std::chrono::microseconds(1));
  EXPECT_EQ(early.size(), expected.size() - 1);
  EXPECT_EQ(link.TakeOutput(lastByteAt).size(), 1u);

  // A request written long after the line fell idle is not delayed by it.
  const auto later = lastByteAt + milliseconds(1000);
  link.Receive(frame.data(), frame.size(), later);
  EXPECT_EQ(link.NextOutputAt(), later + kByteTime * static_cast<int>(frame.size()) + milliseconds(300) + kByteTime);
}

// Where a benchmark's time over the floor went: the line idle between two
// commands, by pair, split into the host's turn (the reply's last byte
// written to the next request's first byte on the line) and the
// simulator's lateness in writing that last byte.
TEST_F(PrinterLinkTest, GapsBetweenCommandsAreCountedByPairOnTheSimulatorsClock) {
  using std::chrono::microseconds;
  link.Timing().pace = true;
  const Bytes clockRead = BuildRequestFrame(0x20, 62, "");
  const Bytes status = BuildRequestFrame(0x21, 74, "");
  const Bytes again = BuildRequestFrame(0x22, 62, "");
  link.Receive(clockRead.data(), clockRead.size(), kStart);
  // The reply's last byte written 40 us after its time on the line.
  Instant due{};
  while (const auto next = link.NextOutputAt()) {
    due = *next;
    link.TakeOutput(due + microseconds(40));
  }
  const Instant sent = due + microseconds(40);
  // The host's next request 700 us later, written in two pieces: its first
  // byte's time starts the line's turn again, the second piece changes nothing.
  link.Receive(status.data(), 3, sent + microseconds(700));
  link.Receive(status.data() + 3, status.size() - 3, sent + microseconds(900));
  while (const auto next = link.NextOutputAt()) {
    due = *next;
    link.TakeOutput(due);
  }
  link.Receive(again.data(), again.size(), due + milliseconds(2));
  // The host left: the gap under way is not counted across it.
  link.TakeOutput(Instant::max());
  link.HostLeft();
  link.Receive(clockRead.data(), clockRead.size(), due + milliseconds(900));

  const std::vector<LineGaps::Pair> pairs = link.Gaps().Pairs();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].after, 62);
  EXPECT_EQ(pairs[0].before, 74);
  EXPECT_EQ(pairs[0].count, 1u);
  EXPECT_EQ(pairs[0].host, microseconds(700));
  EXPECT_EQ(pairs[0].late, microseconds(40));
  EXPECT_EQ(pairs[1].after, 74);
  EXPECT_EQ(pairs[1].before, 62);
  EXPECT_EQ(pairs[1].host, milliseconds(2));
  EXPECT_EQ(pairs[1].late, microseconds(0));
}

// What a benchmark computes its floor from: every byte each way, the 0x16
// apart, and the printing time modelled.
TEST_F(PrinterLinkTest, CountsTheBytesEachWayAndThePrintingTime) {
  link.Timing().printPerLine = milliseconds(50);
  const Bytes report = BuildRequestFrame(0x20, 69, "2");  // 20 lines: 1 s, 16 busy bytes
  link.Receive(report.data(), report.size(), kStart);
  const Bytes sent = link.TakeOutput(Instant::max());
  Bytes broken = BuildRequestFrame(0x21, 62, "");
  broken[4] ^= 1;
  link.Receive(broken.data(), broken.size(), kStart + milliseconds(2000));
  EXPECT_EQ(link.TakeOutput(Instant::max()), Bytes{kRefusalByte});

  const LineCounters& counted = link.Counters();
  EXPECT_EQ(counted.bytesIn, report.size() + broken.size());
  EXPECT_EQ(counted.busyBytesOut, 16u);
  EXPECT_EQ(counted.bytesOut, sent.size() - 16 + 1);
  EXPECT_EQ(counted.printing, milliseconds(1000));
}

TEST_F(PrinterLinkTest, PowerOffHearsNothingAndForgetsWhatWasGoingOut) {
  link.Timing().printPerLine = milliseconds(10);
  const Bytes frame = BuildRequestFrame(0x20, 69, "2");
  link.Receive(frame.data(), frame.size(), kStart);
  // 20 lines at 10 ms keep the reply back for 200 ms, so the power goes while output is still
  // waiting.
  link.PowerOff();
  EXPECT_FALSE(link.NextOutputAt().has_value());
  EXPECT_TRUE(Send(0x21, 62, "").empty());
  link.PowerOn();
  EXPECT_FALSE(Send(0x22, 62, "").empty());
}

}  // namespace
}  // namespace kalvento::sim
