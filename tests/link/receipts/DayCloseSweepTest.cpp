// The day close (command 90) interrupted at each of its printer requests:
// the printer refuses the request (the error bit), or executes it and its
// reply is lost, or the link is killed just before it. The link then starts
// again, prints the next receipt and closes the day once more. Whatever the
// instant: the close request is answered exactly once, each Z report closes
// its own day row (never two on one), the next day's receipt never lands in
// the day the printer closed, and the database equals the printer's journal.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "Interruptions.h"
#include "LinkRig.h"
#include "P32_zets.h"

namespace kalvento::testing {
namespace {

// The requests of a day close with receipts in the day: the status, the
// receipt state (a Z report of the printer's own whose reply was lost?), the
// clock for the closing time, the Z report.
const std::vector<int> kCloseCommands = {74, 76, 62, 69};

enum class Fault { Refused, ReplyLost, Killed };

struct Point {
  int command;
  Fault fault;
};

const char* FaultName(Fault fault) {
  return fault == Fault::Refused ? "Refused" : fault == Fault::ReplyLost ? "ReplyLost" : "Killed";
}

void PrintTo(const Point& point, std::ostream* out) { *out << point.command << " " << FaultName(point.fault); }

std::vector<Point> Points() {
  std::vector<Point> points;
  for (const int command : kCloseCommands) {
    for (const Fault fault : {Fault::Refused, Fault::ReplyLost, Fault::Killed}) points.push_back({command, fault});
  }
  return points;
}

// ABC_1 printed, then CMD_1 (the close) interrupted at `point`; the link is
// left stopped.
void CloseInterrupted(LinkRig& rig, const Point& point) {
  if (point.fault == Fault::Killed) {
    ASSERT_TRUE(rig.KilledBefore(0, 0, [](LinkRig& link) {
      link.DropReceipt("ABC_1.mlx", {kBread, EndLine()});
      link.RunPass();
    }));
    ASSERT_TRUE(rig.KilledBefore(point.command, 1, [](LinkRig& link) {
      link.DropCommand("CMD_1.mlx", "90");
      link.RunPass();
    })) << "the close never reached the request";
    return;
  }
  rig.Start();
  rig.DropReceipt("ABC_1.mlx", {kBread, EndLine()});
  rig.RunPass();
  ASSERT_EQ(rig.Answer("ABC_1.ok"), "45.00");
  if (point.fault == Fault::Refused) {
    rig.Printer().Control("{\"refuse_command\":" + std::to_string(point.command) + ",\"occurrence\":1}");
  } else {
    rig.Line().CutAtCommand(point.command, 1, true);
  }
  rig.DropCommand("CMD_1.mlx", "90");
  rig.RunPass();
  if (point.fault == Fault::Refused) {
    EXPECT_TRUE(rig.Printer().Control(R"({"query":"state"})").at("state").at("faults").at("refuse_command").empty())
        << "the close never reached the request";
  } else {
    EXPECT_TRUE(rig.Line().IsCut()) << "the close never reached the request";
  }
  rig.Stop();
}

class DayCloseSweepTest : public ::testing::TestWithParam<Point> {};

TEST_P(DayCloseSweepTest, AnsweredOnceAndEachZReportClosesItsOwnDay) {
  const Point point = GetParam();
  LinkRig rig;
  CloseInterrupted(rig, point);
  if (HasFatalFailure()) return;

  // The next start as the shell makes it: the day a Z report whose reply
  // was lost closed is settled first, then the recovery.
  rig.Start();
  rig.Zets().CloseDayThePrinterClosed();
  rig.RecoverAtStart();
  rig.RunPass();
  PrintSecondReceipt(rig);
  ASSERT_EQ(rig.Answer("ABC_2.ok"), "300.00");
  rig.DropCommand("CMD_2.mlx", "90");
  rig.RunPass();

  // Answered once: ".ok" or ".err", or, when the printer was lost while it
  // ran, the link's own "Comm.err" in its place.
  const bool ownAnswer = rig.Answer("CMD_1.ok").has_value() || rig.Answer("CMD_1.err").has_value();
  EXPECT_FALSE(rig.Answer("CMD_1.ok").has_value() && rig.Answer("CMD_1.err").has_value());
  EXPECT_NE(ownAnswer, point.fault == Fault::ReplyLost && rig.Answer("Comm.err").has_value())
      << "CMD_1 answered " << rig.Answer("CMD_1.ok").value_or("-") << " / " << rig.Answer("CMD_1.err").value_or("-");
  EXPECT_TRUE(rig.Answer("CMD_2.ok").has_value()) << rig.Answer("CMD_2.err").value_or("");

  // The journal: Z reports and receipts in the order the printer made them.
  int zReports = 0;
  int zBetween = 0;
  int receipts = 0;
  for (const auto& entry : rig.Printer().Journal()) {
    const std::string type = entry.value("type", std::string());
    if (type == "fiscal_receipt") ++receipts;
    if (type == "report" && entry.value("kind", std::string()) == "Z") {
      ++zReports;
      if (receipts == 1) ++zBetween;
    }
  }
  ASSERT_EQ(receipts, 2);
  EXPECT_LE(zBetween, 1);
  EXPECT_EQ(rig.Scalar("select count(*) from zets where dtm_tran is not null"), std::to_string(zReports))
      << "each Z report closes one day row";
  EXPECT_EQ(rig.Scalar("select count(*) from zets where dtm_tran is null"), "1");
  EXPECT_EQ(rig.Scalar("select count(z_report_no) from zets"),
            rig.Scalar("select count(distinct z_report_no) from zets"));

  const auto days = rig.Rows("select zet_id from payments order by bon_id");
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].Text(0) != days[1].Text(0), zBetween == 1)
      << "ABC_2 in day " << days[1].Text(0) << ", ABC_1 in day " << days[0].Text(0);
  ExpectJournalMatchesDatabase(rig);
}

INSTANTIATE_TEST_SUITE_P(DayClose, DayCloseSweepTest, ::testing::ValuesIn(Points()),
                         [](const ::testing::TestParamInfo<Point>& param) {
                           return "Command" + std::to_string(param.param.command) + "_" + FaultName(param.param.fault);
                         });

}  // namespace
}  // namespace kalvento::testing
