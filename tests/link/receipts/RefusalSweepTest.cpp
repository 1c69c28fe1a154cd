// The interruption sweep grown from losses to refusals and kills: at every
// printer request of a receipt paid in three kinds, the printer refuses it
// (the error bit, nothing executed), or the link is killed just before it
// (a forked link ends at once, no destructor, no commit). Then the link
// starts again and finishes what was left. Each file is printed at most once
// standing, answered exactly once, and the database equals the printer's
// journal line for line: amounts, cancelled lines, payment kinds, change.
// (Lost requests and replies at every request: InterruptEveryRequestTest.)
#include <gtest/gtest.h>

#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

// ABC_1 with PAY_1 30 (card) and PAY_2 20 on a new printer and database.
const std::vector<FileLine> kFile = {kBread, kMilk, EndLine(), kPay1, kPay2};
const std::vector<int> kCommands = {33,  62, 102, 43, 107, 107, 48, 52, 52, 74, 76,
                                    103, 33, 53,  33, 53,  33,  53, 56, 76, 76};

enum class Fault { Refused, Killed };

struct Point {
  int request;  // from 1, into kCommands
  Fault fault;
};

// The occurrence of the request's command up to it.
int Occurrence(int request) {
  const int command = kCommands[static_cast<std::size_t>(request - 1)];
  return static_cast<int>(std::count(kCommands.begin(), kCommands.begin() + request, command));
}

std::vector<Point> Points() {
  std::vector<Point> points;
  for (int request = 1; request <= static_cast<int>(kCommands.size()); ++request) {
    for (const Fault fault : {Fault::Refused, Fault::Killed}) points.push_back({request, fault});
  }
  return points;
}

class RefusalSweepTest : public ::testing::TestWithParam<Point> {};

TEST_P(RefusalSweepTest, EachFileOnceAndTheDatabaseAsTheJournal) {
  const Point point = GetParam();
  const int command = kCommands[static_cast<std::size_t>(point.request - 1)];
  const int occurrence = Occurrence(point.request);
  LinkRig rig;
  if (point.fault == Fault::Killed) {
    ASSERT_TRUE(rig.KilledBefore(command, occurrence, [](LinkRig& link) {
      link.DropReceipt("ABC_1.mlx", kFile);
      link.RunPass();
    })) << "the receipt never reached the request";
  } else {
    rig.Start();
    rig.Printer().Control("{\"refuse_command\":" + std::to_string(command) +
                          ",\"occurrence\":" + std::to_string(occurrence) + "}");
    rig.DropReceipt("ABC_1.mlx", kFile);
    rig.RunPass();
    // Whatever was left, finished by the passes; then a restart.
    rig.RunPass();
    rig.Stop();
  }
  rig.Start();
  rig.RecoverAtStart();
  rig.RunPass();
  PrintSecondReceipt(rig);

  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  EXPECT_EQ(rig.Answer("ABC_2.ok"), "300.00");
  const int state = rig.FP().GetReceiptState();
  EXPECT_TRUE(state == 1 || state == 2) << "a receipt left open, state " << state;
}

INSTANTIATE_TEST_SUITE_P(Receipt, RefusalSweepTest, ::testing::ValuesIn(Points()),
                         [](const ::testing::TestParamInfo<Point>& param) {
                           const Point& p = param.param;
                           return "Request" + std::to_string(p.request) + "_Command" +
                                  std::to_string(kCommands[static_cast<std::size_t>(p.request - 1)]) +
                                  (p.fault == Fault::Refused ? "_Refused" : "_Killed");
                         });

}  // namespace
}  // namespace kalvento::testing
