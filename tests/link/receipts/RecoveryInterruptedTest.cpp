// The recovery itself interrupted: a receipt cut short (closed but not
// archived, open with one line sold, open with a payment begun) is finished
// at the next start, and that start loses the printer, or is stopped while
// the printer waits for paper, or is killed, at one request of the recovery after another
// (for the open receipt up to the 48 of its reprint). A third start finishes
// the work. Every file is then printed at most once and answered exactly
// once, no sale or payment is recorded twice, and the next receipt prints on
// a clean slate.
#include <gtest/gtest.h>

#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

enum class Loss {
  RequestLost,    // the printer falls silent before it sees the request
  ReplyLost,      // it executes the request, and its reply is lost
  PaperThenStop,  // it runs out of paper there, and the link is stopped during the wait
  Refused,        // it refuses the request (the error bit; nothing executed)
  Killed,         // the link is killed just before the request (no destructor, no commit)
};

struct SecondInterruption {
  int state;  // of the first interruption (Interruptions.h)
  int command;
  int occurrence;  // of the command, counted from the second start
  Loss loss;
  const char* what;
};

std::string Name(const SecondInterruption& point) {
  const char* loss = point.loss == Loss::RequestLost     ? "RequestLost"
                     : point.loss == Loss::ReplyLost     ? "ReplyLost"
                     : point.loss == Loss::PaperThenStop ? "PaperThenStop"
                     : point.loss == Loss::Killed        ? "Killed"
                                                         : "Refused";
  return "State" + std::to_string(point.state) + "_Command" + std::to_string(point.command) + "_" +
         std::to_string(point.occurrence) + "_" + loss;
}

// The requests of each recovery in order: a state 3 recovery cancels the
// sold line (52 for each sale line, the second refused as never sold), pays
// 0.00 (76/103 for the total, 33, 53, and 76/103 once more for the new
// payment row), closes (56, then 76 for its figures) and prints the file
// again (33, 62, 102, 43, 48 ...). A state 4 recovery pays the whole total
// in cash and closes; a state 2 one only reads the state and archives.
// Reading requests are lost one way only: executing them changes nothing.
const SecondInterruption kPoints[] = {
    {3, 39, 1, Loss::RequestLost, "closing a non-fiscal receipt"},
    {3, 76, 1, Loss::RequestLost, "reading the receipt state"},
    {3, 103, 1, Loss::RequestLost, "reading the receipt info"},
    {3, 52, 1, Loss::RequestLost, "cancelling the sold line"},
    {3, 52, 1, Loss::ReplyLost, "cancelling the sold line"},
    {3, 52, 1, Loss::PaperThenStop, "cancelling the sold line"},
    {3, 52, 2, Loss::RequestLost, "cancelling the line never sold"},
    {3, 76, 2, Loss::RequestLost, "reading the total after the cancellation"},
    {3, 103, 2, Loss::RequestLost, "reading the total after the cancellation"},
    {3, 76, 3, Loss::RequestLost, "reading the total to pay"},
    {3, 33, 1, Loss::RequestLost, "clearing the display before paying"},
    {3, 53, 1, Loss::RequestLost, "paying 0.00"},
    {3, 53, 1, Loss::ReplyLost, "paying 0.00"},
    {3, 53, 1, Loss::PaperThenStop, "paying 0.00"},
    {3, 76, 4, Loss::RequestLost, "reading the total for the payment row"},
    {3, 56, 1, Loss::RequestLost, "closing the cancelled receipt"},
    {3, 56, 1, Loss::ReplyLost, "closing the cancelled receipt"},
    {3, 56, 1, Loss::PaperThenStop, "closing the cancelled receipt"},
    {3, 76, 5, Loss::RequestLost, "reading the closed receipt's figures"},
    {3, 33, 2, Loss::RequestLost, "the reprint clearing the display"},
    {3, 62, 1, Loss::RequestLost, "the reprint asking for the display"},
    {3, 102, 1, Loss::RequestLost, "the reprint setting the cashier"},
    {3, 102, 1, Loss::PaperThenStop, "the reprint setting the cashier"},
    {3, 43, 1, Loss::RequestLost, "the reprint setting header line 9"},
    {3, 48, 1, Loss::RequestLost, "the reprint opening its receipt"},
    {3, 48, 1, Loss::ReplyLost, "the reprint opening its receipt"},
    {3, 48, 1, Loss::PaperThenStop, "the reprint opening its receipt"},
    {4, 39, 1, Loss::RequestLost, "closing a non-fiscal receipt"},
    {4, 76, 1, Loss::RequestLost, "reading the receipt state"},
    {4, 103, 1, Loss::RequestLost, "reading the receipt info"},
    {4, 76, 2, Loss::RequestLost, "reading the total to pay"},
    {4, 33, 1, Loss::RequestLost, "clearing the display before paying"},
    {4, 53, 1, Loss::RequestLost, "paying the total in cash"},
    {4, 53, 1, Loss::ReplyLost, "paying the total in cash"},
    {4, 53, 1, Loss::PaperThenStop, "paying the total in cash"},
    {4, 56, 1, Loss::RequestLost, "closing the receipt"},
    {4, 56, 1, Loss::ReplyLost, "closing the receipt"},
    {4, 56, 1, Loss::PaperThenStop, "closing the receipt"},
    {4, 76, 3, Loss::RequestLost, "reading the closed receipt's figures"},
    {2, 39, 1, Loss::RequestLost, "closing a non-fiscal receipt"},
    {2, 76, 1, Loss::RequestLost, "reading the receipt state"},
    // Refused: the recovery goes on or leaves the receipt unfinished for the
    // next try; a restart finishes it.
    {3, 76, 1, Loss::Refused, "reading the receipt state"},
    {3, 52, 1, Loss::Refused, "cancelling the sold line"},
    {3, 76, 2, Loss::Refused, "reading the total after the cancellation"},
    {3, 53, 1, Loss::Refused, "paying 0.00"},
    {3, 56, 1, Loss::Refused, "closing the cancelled receipt"},
    {3, 102, 1, Loss::Refused, "the reprint setting the cashier"},
    {3, 48, 1, Loss::Refused, "the reprint opening its receipt"},
    {3, 52, 3, Loss::Refused, "the reprint selling its first line"},
    {3, 53, 2, Loss::Refused, "the reprint paying"},
    {4, 76, 1, Loss::Refused, "reading the receipt state"},
    {4, 76, 2, Loss::Refused, "reading the total to pay"},
    {4, 53, 1, Loss::Refused, "paying the rest in cash"},
    {4, 56, 1, Loss::Refused, "closing the receipt"},
    {4, 76, 3, Loss::Refused, "reading the closed receipt's figures"},
    {2, 76, 1, Loss::Refused, "reading the receipt state"},
};

// The link killed just before each request at which the printer may fall
// silent: every instant of the recovery in each state.
std::vector<SecondInterruption> Points() {
  std::vector<SecondInterruption> points(std::begin(kPoints), std::end(kPoints));
  for (const SecondInterruption& point : kPoints) {
    if (point.loss == Loss::RequestLost)
      points.push_back({point.state, point.command, point.occurrence, Loss::Killed, point.what});
  }
  return points;
}

// The first interruption and the recovery killed at `point`, each in a link
// process of its own (this process must not run the link before a fork).
void InterruptThenKill(LinkRig& rig, const SecondInterruption& point) {
  const Interruption where = InterruptionAt(point.state);
  ASSERT_TRUE(rig.KilledBefore(0, 0, [&where](LinkRig& link) {
    link.DropReceipt("ABC_1.mlx", where.file);
    link.Line().CutAtCommand(where.command, where.occurrence, where.delivered);
    link.RunPass();
  }));
  EXPECT_EQ(rig.Printer().Printed("fiscal_receipt").size(), point.state == 2 ? 1u : 0u);
  ASSERT_TRUE(rig.KilledBefore(point.command, point.occurrence, [](LinkRig& link) { link.RecoverAtStart(); }))
      << "the recovery never reached the request";
}

// The first interruption, then the recovery at the next start refused, lost
// or stopped at `point`, in this process; the link is then stopped. `stopped`:
// the stop came during a paper prompt (the paper is out).
void InterruptTheRecovery(LinkRig& rig, const SecondInterruption& point, bool& stopped) {
  rig.Start();
  Interrupt(rig, InterruptionAt(point.state));
  if (::testing::Test::HasFatalFailure()) return;
  if (point.loss == Loss::PaperThenStop) {
    rig.Line().BeforeCommand(point.command, point.occurrence, [&rig] { rig.Printer().Control(R"({"paper":"out"})"); });
    rig.Operator().OnShow = [&](const ScriptedOperator::Shown& shown) {
      if (shown.kind != ScriptedOperator::Kind::PaperPrompt) return;
      stopped = true;
      rig.RequestStop();
    };
  } else if (point.loss == Loss::Refused) {
    rig.Printer().Control("{\"refuse_command\":" + std::to_string(point.command) +
                          ",\"occurrence\":" + std::to_string(point.occurrence) + "}");
  } else {
    rig.Line().CutAtCommand(point.command, point.occurrence, point.loss == Loss::ReplyLost);
  }
  rig.RecoverAtStart();
  if (point.loss == Loss::Refused) {
    rig.RunPass();
    EXPECT_TRUE(rig.Printer().Control(R"({"query":"state"})").at("state").at("faults").at("refuse_command").empty())
        << "the recovery never reached the request";
  } else {
    ASSERT_TRUE(rig.Line().IsCut() || stopped) << "the recovery never reached the request";
    EXPECT_TRUE(rig.Context().Terminate().Requested());
  }
  rig.Stop();
}

class RecoveryInterruptedTest : public ::testing::TestWithParam<SecondInterruption> {};

TEST_P(RecoveryInterruptedTest, EveryFileOnceAfterAThirdStart) {
  const SecondInterruption& point = GetParam();
  SCOPED_TRACE(point.what);
  LinkRig rig;
  bool stopped = false;
  if (point.loss == Loss::Killed) {
    InterruptThenKill(rig, point);
  } else {
    InterruptTheRecovery(rig, point, stopped);
  }
  if (HasFatalFailure()) return;
  // The link's next start finishes the work.
  if (stopped) rig.Printer().Control(R"({"paper":"in"})");
  rig.Start();
  rig.RecoverAtStart();
  rig.RunPass();
  PrintSecondReceipt(rig);

  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  // Refused while printed again from the beginning, it may be answered ".err".
  if (point.loss != Loss::Refused) {
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  }
  EXPECT_EQ(rig.Answer("ABC_2.ok"), "300.00");
  const int state = rig.FP().GetReceiptState();
  EXPECT_TRUE(state == 1 || state == 2) << "a receipt left open, state " << state;
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryInterruptedTest, ::testing::ValuesIn(Points()),
                         [](const ::testing::TestParamInfo<SecondInterruption>& param) { return Name(param.param); });

}  // namespace
}  // namespace kalvento::testing
