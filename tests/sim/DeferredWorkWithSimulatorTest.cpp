// Work deferred on the printer port (PrinterPort::RunDuringNextRead) against
// the running simulator on a real pseudo-terminal: the job runs only once a
// request that changes nothing in the printer is on its way, never after the
// request of a command that may change it, and a job that fails stops the
// next such command before its request is written.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "P00_fpcommand.h"
#include "SimulatorFixture.h"
#include "TtySerialLine.h"

namespace kalvento {
namespace {

using test::SimulatedPrinter;

class DeferredWorkWithSimulatorTest : public ::testing::Test {
 protected:
  std::size_t Executed() const { return printer.Printed("request").size(); }

  // True once the simulator has carried out more than `before` requests;
  // false when it has not within two seconds (it answers at once).
  bool ExecutedMoreThan(std::size_t before) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Executed() <= before) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  SimulatedPrinter printer;
  TtySerialLine line{printer.Device()};
  PrinterPort port{line};
  FPCommand00 record{port};
};

struct Command {
  int number;
  std::string data;
};

TEST_F(DeferredWorkWithSimulatorTest, RunsWhileAReadIsOnItsWayAndBeforeAnythingElse) {
  // The reads and the display: the job runs after the request went out, and
  // the reply is still read whole.
  const std::vector<Command> reads = {{33, ""},  {35, "Dole"}, {47, "Gore"}, {62, ""}, {74, "W"},
                                      {76, "T"}, {90, "1"},    {99, ""},     {103, ""}};
  for (const Command& read : reads) {
    SCOPED_TRACE(read.number);
    const std::size_t before = Executed();
    bool ran = false;
    bool requestWasOut = false;
    port.RunDuringNextRead([&] {
      ran = true;
      requestWasOut = ExecutedMoreThan(before);
    });
    record.Execute(read.number, read.data);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(requestWasOut);
    EXPECT_EQ(record.Error, 0);
    EXPECT_FALSE(port.HasDeferredWork());
  }

  // Every other command, the ones that change the printer among them: the
  // job is done before the request is written.
  const std::string group0(1, static_cast<char>(0xC0));
  const std::vector<Command> others = {{102, "1,4719,Ana"},
                                       {43, "9Hvala"},
                                       {107, "P" + group0 + "1,10.00,Hleb"},
                                       {107, "I"},
                                       {83, ""},
                                       {48, "1;4719,1"},
                                       {52, "S1"},
                                       {53, "P10.00"},
                                       {56, ""},
                                       {70, "5.00"},
                                       {38, ""},
                                       {42, "Tekst"},
                                       {39, ""},
                                       {106, "10"},
                                       {80, ""},
                                       {69, "2"}};
  for (const Command& other : others) {
    SCOPED_TRACE(other.number);
    const std::size_t before = Executed();
    std::size_t executedInJob = 0;
    port.RunDuringNextRead([&] { executedInJob = Executed(); });
    record.Execute(other.number, other.data);
    EXPECT_EQ(executedInJob, before);
    EXPECT_EQ(record.Error, 0) << record.ErrorText();
    EXPECT_FALSE(port.HasDeferredWork());
  }
}

TEST_F(DeferredWorkWithSimulatorTest, AFailureUnderAReadStopsTheNextCommandThatChangesThePrinter) {
  port.RunDuringNextRead([] { throw std::runtime_error("commit refused"); });
  // The read itself goes through; its caller never sees the failure.
  record.Execute(74, "W");
  EXPECT_EQ(record.Error, 0);
  EXPECT_TRUE(port.HasDeferredWork());
  // Further reads neither run anything again nor throw.
  record.Execute(76, "T");
  EXPECT_EQ(record.Error, 0);

  const std::size_t before = Executed();
  try {
    record.Execute(48, "1;4719,1");
    FAIL() << "the receipt was opened after the work it depends on failed";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "commit refused");
  }
  // Its request never went out, and the failure is thrown once.
  EXPECT_EQ(Executed(), before);
  EXPECT_FALSE(port.HasDeferredWork());
  record.Execute(48, "1;4719,1");
  EXPECT_EQ(record.Error, 0);
  EXPECT_EQ(Executed(), before + 1);
}

TEST_F(DeferredWorkWithSimulatorTest, FinishingRunsAJobNoReadRanAndThrowsWhatItThrew) {
  // A job no read has run yet runs where the program needs it done.
  int runs = 0;
  port.RunDuringNextRead([&] { ++runs; });
  port.FinishDeferredWork();
  EXPECT_EQ(runs, 1);
  record.Execute(62, "");
  EXPECT_EQ(runs, 1);

  // One that failed under a read is thrown there, once.
  port.RunDuringNextRead([] { throw std::runtime_error("archive refused"); });
  record.Execute(62, "");
  EXPECT_THROW(port.FinishDeferredWork(), std::runtime_error);
  EXPECT_NO_THROW(port.FinishDeferredWork());

  // A second job handed over finishes the first before it waits.
  std::vector<int> order;
  port.RunDuringNextRead([&] { order.push_back(1); });
  port.RunDuringNextRead([&] { order.push_back(2); });
  EXPECT_EQ(order, std::vector<int>{1});
  record.Execute(33, "");
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace kalvento
