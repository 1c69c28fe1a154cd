// The tty line against a peer on a real pseudo-terminal: line settings, a
// clean exchange with the reply arriving in pieces, flow control, time-outs
// and a peer that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "FrameCodec.h"
#include "P00_fpcommand.h"
#include "TtySerialLine.h"
#include "UniqueFd.h"

namespace kalvento {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The master side of a fresh pseudo-terminal; the line opens its slave.
class PseudoTerminal {
 public:
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process,
  // where its hang-up could signal the test run.
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // The slave cannot be opened before grantpt and unlockpt have both succeeded; || stops at the
    // first failure, so neither is called on an invalid descriptor.
    if (!master_.Valid() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_.Get(), name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    slave_ = name;
  }
  int Master() const { return master_.Get(); }
  const std::string& SlavePath() const { return slave_; }
  void CloseMaster() { master_.Reset(); }

  void Send(const Bytes& bytes) const {
    ASSERT_EQ(::write(Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whatever arrives within `wait`.
  Bytes Receive(std::chrono::milliseconds wait) const {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{Master(), POLLIN, 0};
      if (::poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
        std::uint8_t buffer[256];
        const ssize_t n = ::read(Master(), buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
      }
    }
    return got;
  }

 private:
  UniqueFd master_;
  std::string slave_;
};

// Plays the printer on the master side: answers every request frame with
// the reply data given, cut into pieces of 1, 2, 3, 5, 7, 11 ... bytes sent
// 20 ms apart (well inside the line's 100 ms between bytes).
class PrinterPeer {
 public:
  // Keeps a reference to `pty`, so the pseudo-terminal must be declared before the peer and
  // outlive it.
  PrinterPeer(const PseudoTerminal& pty, std::string replyData)
      : pty_(pty), replyData_(std::move(replyData)), thread_([this](std::stop_token stop) { Run(stop); }) {}

  std::vector<fp550::Request> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Run(std::stop_token stop) {
    Bytes input;
    while (!stop.stop_requested()) {
      pollfd p{pty_.Master(), POLLIN, 0};
      if (::poll(&p, 1, 10) != 1 || !(p.revents & POLLIN)) {
        std::this_thread::sleep_for(5ms);  // no slave yet: the master reports a hang-up
        continue;
      }
      std::uint8_t buffer[256];
      const ssize_t n = ::read(pty_.Master(), buffer, sizeof buffer);
      if (n > 0) input.insert(input.end(), buffer, buffer + n);
      while (!input.empty() && input.front() != fp550::kStart) input.erase(input.begin());
      if (input.size() < 2 || input.size() < fp550::FrameSize(input[1])) continue;
      const std::size_t size = fp550::FrameSize(input[1]);
      const auto request = fp550::ParseRequest(std::span(input).first(size));
      input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(size));
      if (!request) {
        Write({fp550::kRefusal});
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
      }
      const Bytes reply =
          fp550::BuildReply(request->sequence, request->command, replyData_, {0x80, 0x80, 0x80, 0x80, 0x80, 0x88});
      std::size_t at = 0;
      for (std::size_t piece : {1, 2, 3, 5, 7, 11, 13, 17, 19, 23}) {
        if (at >= reply.size()) break;
        piece = std::min(piece, reply.size() - at);
        Write(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(at),
                    reply.begin() + static_cast<std::ptrdiff_t>(at + piece)));
        at += piece;
        std::this_thread::sleep_for(20ms);
      }
    }
  }
  // A short write shows in the test as a reply the line never completes.
  void Write(const Bytes& bytes) {
    [[maybe_unused]] const ssize_t written = ::write(pty_.Master(), bytes.data(), bytes.size());
  }

  const PseudoTerminal& pty_;
  const std::string replyData_;
  std::mutex mutex_;
  std::vector<fp550::Request> requests_;
  // Being last also makes it the first member destroyed: jthread requests the stop and joins
  // before the mutex and the vector go away.
  std::jthread thread_;  // last: starts once the members above exist
};

TEST(TtySerialLine, OpensWithTheFixedLineSettings) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  ASSERT_TRUE(line.IsOpen());

  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.Master(), &tio), 0);  // a master reports its slave's settings
  EXPECT_EQ(::cfgetispeed(&tio), B19200);
  EXPECT_EQ(::cfgetospeed(&tio), B19200);
  // CS8 is a value of the multi-bit CSIZE field, so the whole field is compared instead of testing
  // for a set bit.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  // These would alter received bytes: ICRNL turns 0x0D into 0x0A and ISTRIP clears bit 7, which
  // the status bytes use.
  EXPECT_EQ(tio.c_iflag & (ICRNL | ISTRIP | IXANY), 0u);
  // ICANON would hold input back until a line end, ECHO would send the printer's bytes back to it,
  // and ISIG would take 0x03 for an interrupt character.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  line.Close();
  EXPECT_FALSE(line.IsOpen());
}

TEST(TtySerialLine, OpenNamesTheDeviceThatFailed) {
  TtySerialLine line("/dev/kalvento-no-such-port");
  try {
    line.Open();
    FAIL() << "opened a missing device";
  } catch (const SerialPortError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/kalvento-no-such-port"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    EXPECT_EQ(e.SystemError(), ENOENT);
  }
  EXPECT_FALSE(line.IsOpen());
}

TEST(TtySerialLine, BelongsToOneProgramAtATime) {
  // Root too: the advisory lock holds where TIOCEXCL does not.
  PseudoTerminal pty;
  TtySerialLine first(pty.SlavePath());
  // Both lines live in one process, so the exclusion has to work between two opens and not just
  // between two processes.
  TtySerialLine second(pty.SlavePath());
  first.Open();
  try {
    second.Open();
    FAIL() << "opened a line that is in use";
  } catch (const SerialPortError& e) {
    EXPECT_EQ(e.SystemError(), EBUSY) << e.what();
  }
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_NO_THROW(second.Open()) << "free again once the first has closed it";
}

TEST(TtySerialLine, ExchangesACommandWithAPrinterThatAnswersInPieces) {
  PseudoTerminal pty;
  PrinterPeer printer(pty, "1.50SR 26JUL04 1000,BA46");
  TtySerialLine line(pty.SlavePath());
  PrinterPort port(line);
  FPCommand00 record(port);

  record.Execute(90, "1");
  // The same command again must count as a new one, so its sequence number moves from 0x20 to
  // 0x21; a repeat of 0x20 would mean a retransmission.
  record.Execute(90, "1");

  EXPECT_EQ(record.Error, 0) << record.ErrorText();
  EXPECT_EQ(record.ReplyField(0), "1.50SR 26JUL04 1000");
  EXPECT_EQ(record.ReplyField(1), "BA46");
  EXPECT_EQ(record.StatusBit(5, 3), 1);
  const auto requests = printer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].sequence, 0x20);
  EXPECT_EQ(requests[1].sequence, 0x21);
  EXPECT_EQ(requests[1].command, 90);
  EXPECT_EQ(requests[1].data, "1");
}

TEST(TtySerialLine, ReportsASilentPrinterAfterFourAttemptsOfSevenReads) {
  PseudoTerminal pty;  // nobody answers on the master side
  TtySerialLine line(pty.SlavePath());
  PrinterPort port(line);
  FPCommand00 record(port);

  const auto start = std::chrono::steady_clock::now();
  record.Execute(62, "");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << "silent printer reported after " << seconds << " s (4 x 7 reads of 200 ms = 5.6 s)\n";
  EXPECT_EQ(record.Error, 3);
  // The bounds lie well around the nominal 5.6 s: fewer attempts fall below the lower one, while a
  // loaded machine still stays under the upper one.
  EXPECT_GT(seconds, 4.0);
  EXPECT_LT(seconds, 15.0);
  // Every attempt went out whole, with the same sequence number.
  const Bytes frame = fp550::BuildRequest(0x20, 62, "");
  // The unread frames wait in the terminal's buffer until Receive collects them after the
  // time-out: four frames of 10 bytes, 40 in total.
  Bytes four;
  for (int i = 0; i < 4; ++i) four.insert(four.end(), frame.begin(), frame.end());
  EXPECT_EQ(pty.Receive(100ms), four);
}

TEST(TtySerialLine, ReadReturnsWhatCameWhenThePeerPauses) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  pty.Send({'a', 'b', 'c'});

  std::uint8_t buffer[10] = {};
  EXPECT_EQ(line.Read(buffer, sizeof buffer), 3u);
  // A pause gives a count of zero and no exception; only a peer that is gone throws, as the last
  // test here shows.
  EXPECT_EQ(line.Read(buffer, 1), 0u);
}

// While more bytes are due the line pauses for their time on the wire
// instead of waking for each; the 100 ms allowed between two bytes still
// counts from the last byte, pause included.
TEST(TtySerialLine, APauseForTheBytesStillDueKeepsTheWaitBetweenBytes) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  std::jthread peer([&pty] {
    pty.Send({'a'});
    std::this_thread::sleep_for(70ms);
    pty.Send({'b'});
    std::this_thread::sleep_for(70ms);
    pty.Send({'c', 'd'});
  });
  std::uint8_t buffer[250] = {};  // far more than come: the longest pause
  EXPECT_EQ(line.Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
}

// A read takes whatever has arrived and keeps what it was not asked for:
// the next reads get those bytes first, then what the device brings.
TEST(TtySerialLine, KeepsTheBytesAReadWasNotAskedForForTheNextReads) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  pty.Send({'a', 'b', 'c', 'd', 'e', 'f'});
  std::this_thread::sleep_for(20ms);  // all six in the device before the first read

  std::uint8_t buffer[10] = {};
  ASSERT_EQ(line.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'a');
  ASSERT_EQ(line.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, buffer + 2), "bc");
  pty.Send({'g', 'h'});
  ASSERT_EQ(line.Read(buffer, sizeof buffer), 5u) << "the kept bytes, then the new ones, in one read";
  EXPECT_EQ(std::string(buffer, buffer + 5), "defgh");
  EXPECT_EQ(line.Read(buffer, 1), 0u);
}

TEST(TtySerialLine, PurgeAndCloseDropTheBytesReadAhead) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  std::uint8_t buffer[10] = {};
  for (const bool reopen : {false, true}) {
    pty.Send({'x', 'y', 'z'});
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(line.Read(buffer, 1), 1u);
    if (reopen) {
      line.Close();
      line.Open();
    } else {
      line.Purge();
    }
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u) << (reopen ? "after Close and Open" : "after Purge");
  }
}

// The printer refuses and, in the same burst, sends an old reply of the same
// sequence and command: the line reads all of it at once, and only the purge
// before the next attempt keeps the old reply from being taken as the answer.
TEST(TtySerialLine, BytesAfterARefusalDoNotAnswerTheNextAttempt) {
  PseudoTerminal pty;
  std::jthread printer([&pty] {
    Bytes input;
    const std::array<std::uint8_t, 6> statusBytes = {0x80, 0x80, 0x80, 0x80, 0x80, 0x88};
    for (const char* answer : {"", "FRESH"}) {
      std::optional<fp550::Request> request;
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!request && std::chrono::steady_clock::now() < deadline) {
        const Bytes got = pty.Receive(10ms);
        input.insert(input.end(), got.begin(), got.end());
        if (input.size() >= 2 && input.size() >= fp550::FrameSize(input[1])) {
          const std::size_t size = fp550::FrameSize(input[1]);
          request = fp550::ParseRequest(std::span(input).first(size));
          input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
      if (!request) return;
      Bytes burst;
      if (*answer == '\0') {
        burst.push_back(fp550::kRefusal);
        const Bytes stale = fp550::BuildReply(request->sequence, request->command, "STALE", statusBytes);
        burst.insert(burst.end(), stale.begin(), stale.end());
      } else {
        burst = fp550::BuildReply(request->sequence, request->command, answer, statusBytes);
      }
      pty.Send(burst);
    }
  });
  TtySerialLine line(pty.SlavePath());
  PrinterPort port(line);
  FPCommand00 record(port);

  record.Execute(90, "1");

  EXPECT_EQ(record.Error, 0) << record.ErrorText();
  EXPECT_EQ(record.Refusals, 1);
  EXPECT_EQ(record.ReplyField(0), "FRESH");
}

TEST(TtySerialLine, WriteHonoursXoffAndGivesUpAfterItsTimeOut) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  const Bytes frame = fp550::BuildRequest(0x20, 62, "");

  // With IXON set, the terminal driver takes this byte out of the input and holds output itself.
  // The sleep lets that happen before Write starts.
  pty.Send({0x13});  // XOFF: the printer's buffer is full
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  const std::size_t written = line.Write(frame.data(), frame.size());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "write held by XOFF gave up after " << seconds << " s (10 bytes: 2 s)\n";
  EXPECT_LT(written, frame.size());
  EXPECT_GT(seconds, 1.0);

  pty.Send({0x11});  // XON
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(line.Write(frame.data(), frame.size()), frame.size());
  // Exactly one frame may arrive. Bytes of the first Write still queued at XON would come out
  // ahead of it and break the equality.
  EXPECT_EQ(pty.Receive(200ms), frame) << "nothing of the abandoned write follows";
}

TEST(TtySerialLine, ReportsAPeerThatWentAway) {
  PseudoTerminal pty;
  TtySerialLine line(pty.SlavePath());
  line.Open();
  // Closing the master hangs up the slave, a state the read must tell apart from a silent peer.
  pty.CloseMaster();

  std::uint8_t byte = 0;
  EXPECT_THROW(line.Read(&byte, 1), SerialPortError);
}

}  // namespace
}  // namespace kalvento
