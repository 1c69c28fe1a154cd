// The inbound folder's watch as the work pass reads it between its files,
// without the event loop: each file that arrived is named, and the status
// counts it as waiting behind the pass under way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "DatabaseFixture.h"
#include "InboundWatch.h"
#include "LinkStatus.h"

namespace kalvento {
namespace {

using namespace std::chrono_literals;

class Recording final : public StatusPublisher {
 public:
  void Publish(const StatusSnapshot& status) override { last = status; }
  StatusSnapshot last;
};

TEST(InboundWatchTest, FilesArrivingDuringAPassAreCountedWhenThePassReadsTheWatch) {
  int argc = 1;
  char name[] = "inbound_watch_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  testing::TempFolder inbound;
  Recording publisher;
  FixedClock clock{LocalTime{2026, 12, 15, 9, 30, 0, 0}, Clock::MonotonicTime{}};
  LinkStatus status(
      publisher, [&] { return inbound.Path(); }, "COM1", "/dev/ttyUSB0", clock);
  InboundWatch watch;
  QObject::connect(&watch, &InboundWatch::FileArrived, [&](const std::string& file) { status.Arrived(file); });
  int wakes = 0;
  QObject::connect(&watch, &InboundWatch::Arrived, [&] { ++wakes; });
  ASSERT_TRUE(watch.Follow(inbound.Path()));

  // The pass's scan met one receipt, and took it up.
  WaitingFiles scanned;
  scanned.Add("ABC_1.csv", 0);
  status.Waiting(scanned);
  status.Working("ABC_1.csv");

  // Meanwhile: one written aside and renamed in, one written in place, one
  // still under its hidden name, one of no kind.
  std::ofstream(inbound / ".ABC_2.csv.part") << "x";
  std::filesystem::rename(inbound / ".ABC_2.csv.part", inbound / "ABC_2.csv");
  std::ofstream(inbound / "CMD_3.csv") << "70";
  std::ofstream(inbound / ".ABC_4.csv.part") << "x";
  std::ofstream(inbound / "Racun.txt") << "x";

  watch.ReadPending();
  clock.Advance(LinkStatus::kMinInterval + 20ms);
  status.Flush();
  EXPECT_EQ(publisher.last.queue.waiting, 2);
  EXPECT_EQ(publisher.last.queue.byKind, (std::map<std::string, int>{{"ABC_", 1}, {"CMD_", 1}}));
  EXPECT_EQ(wakes, 1);  // and the next pass follows this one

  watch.ReadPending();  // nothing new
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace kalvento
