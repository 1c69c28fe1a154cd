// The database refuses one row write after another — only that write, or
// that one and every later one until the link is started again — while a
// receipt is printed (the day opened by it, or open already as in a shop's
// day), while the start-up recovery finishes an interrupted receipt, and
// while the day is closed. After the restart no receipt is
// printed twice, none is unanswered, none is answered both ways, journal and
// database agree, and the next receipt prints.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "DatabaseFaults.h"
#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

// The row writes of ABC_1 (two new articles): curr_abc's four rows (one
// transaction), the two articles (the first recorded as under way; its arts
// row with the record moved on to the second; the second's arts row with the
// record removed), the mark "S", the day's row, two sale
// rows, the payment row and the archive (two sales, the payment, the
// receipt's fiscal number, the current rows deleted, curr_abc's four rows
// deleted; its ".ok" is written then, never owed).
constexpr int kReceiptWrites = 25;
// The same with the day open already (a shop's usual case): no day's row.
constexpr int kReceiptWritesDayOpen = kReceiptWrites - 1;
// The row writes of the day close after ABC_1: BonID, the day's two sales
// and its payment stamped, the day row closed, the twelve checks of its
// books and their outcome on the day row, the next day opened.
constexpr int kDayCloseWrites = 19;

// Opens the day as an earlier receipt of the day would have.
void OpenDay(LinkRig& rig) { rig.Zets().GetOpenZetId(); }

std::size_t FiscalReceipts(LinkRig& rig) { return rig.Printer().Printed("fiscal_receipt").size(); }

void ExpectNoAnswerBothWays(LinkRig& rig) {
  for (const std::string stem : {"ABC_1", "ABC_2"}) {
    EXPECT_FALSE(rig.Answer(stem + ".ok").has_value() && rig.Answer(stem + ".err").has_value()) << stem;
  }
}

// Restarts the link with the database working again, and lets it finish.
void RestartHealed(LinkRig& rig) {
  rig.Stop();
  rig.Start();
  DatabaseFaults(rig.Connection()).Disarm();
  rig.RecoverAtStart();
  rig.RunPass();
}

// The sweeps below must reach every write, with the day opened by ABC_1 and
// with it open already.
TEST(DatabaseFaultSweepTest, SweepsCoverEveryWrite) {
  for (const bool dayOpen : {false, true}) {
    SCOPED_TRACE(dayOpen ? "day open" : "day opened by the receipt");
    LinkRig rig;
    rig.Start();
    if (dayOpen) OpenDay(rig);
    DatabaseFaults faults(rig.Connection());
    rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
    faults.Arm(1000);
    rig.RunPass();
    EXPECT_EQ(faults.Writes(), dayOpen ? kReceiptWritesDayOpen : kReceiptWrites);
    faults.Arm(1000);
    rig.DropCommand("CMD_1.mlx", "90");
    rig.RunPass();
    EXPECT_EQ(faults.Writes(), kDayCloseWrites);
  }
}

// The refused write, whether it and every later one fail, and whether the
// day is open before the receipt (its opening is then not one of the writes).
class ReceiptWriteFaultTest : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(ReceiptWriteFaultTest, EveryFileOnceAfterARestart) {
  const auto [write, lasting, dayOpen] = GetParam();
  LinkRig rig;
  rig.Start();
  if (dayOpen) OpenDay(rig);
  DatabaseFaults faults(rig.Connection());
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  faults.Arm(write, lasting);
  rig.RunPass();
  ASSERT_TRUE(faults.Fired()) << "the receipt made fewer writes";
  EXPECT_LE(FiscalReceipts(rig), 1u);
  ExpectNoAnswerBothWays(rig);
  // An answer written and no longer owed is not written again.
  const bool answered = rig.Scalar("select count(*) from owed_answers") == "0";
  const auto firstWrite = rig.AnswerWrite(rig.Answer("ABC_1.ok") ? "ABC_1.ok" : "ABC_1.err");

  RestartHealed(rig);
  if (answered && firstWrite) {
    EXPECT_EQ(rig.AnswerWrite(rig.Answer("ABC_1.ok") ? "ABC_1.ok" : "ABC_1.err"), firstWrite) << "answered twice";
  }
  // An article the printer took while its arts row was refused stays in the
  // printer unknown to arts; the printer then refuses that number to every
  // new article until the start-up synchronisation clears its memory.
  const bool articlesKnown = rig.Scalar("select count(*) from arts") == "2";
  PrintSecondReceipt(rig);
  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  if (articlesKnown) {
    EXPECT_EQ(rig.Answer("ABC_2.ok"), "300.00");
  }
}

std::string ReceiptWriteName(const ::testing::TestParamInfo<std::tuple<int, bool, bool>>& param) {
  return "Write" + std::to_string(std::get<0>(param.param)) + (std::get<1>(param.param) ? "_AndLater" : "_Once");
}

INSTANTIATE_TEST_SUITE_P(Receipt, ReceiptWriteFaultTest,
                         ::testing::Combine(::testing::Range(1, kReceiptWrites + 1), ::testing::Bool(),
                                            ::testing::Values(false)),
                         ReceiptWriteName);
INSTANTIATE_TEST_SUITE_P(ReceiptDayOpen, ReceiptWriteFaultTest,
                         ::testing::Combine(::testing::Range(1, kReceiptWritesDayOpen + 1), ::testing::Bool(),
                                            ::testing::Values(true)),
                         ReceiptWriteName);

// The recovery of ABC_1 interrupted in state 2, 3 or 4 meets the refused
// write; a further start (the database back) finishes it.
struct RecoveryWrite {
  int state;
  int write;
  bool lasting;
};

// The row writes of each recovery: state 2 archives the receipt, whose
// ".ok" is written then (10; the fiscal number died with the link that
// closed it); state 3 takes the mark back, marks the sold line cancelled,
// records the 0.00 payment and archives the cancelled receipt with its
// fiscal number, keeping its lines (9; the reprint that follows writes as
// any receipt); state 4 pays in cash what is still due, records the payment
// whose reply was lost, and archives the receipt with its fiscal number (15).
std::vector<RecoveryWrite> RecoveryWrites() {
  std::vector<RecoveryWrite> points;
  for (const auto& [state, writes, lasting] :
       {std::tuple{2, 10, false}, std::tuple{3, 9, false}, std::tuple{3, 9, true}, std::tuple{4, 15, false}}) {
    for (int write = 1; write <= writes; ++write) points.push_back({state, write, lasting});
  }
  return points;
}

class RecoveryWriteFaultTest : public ::testing::TestWithParam<RecoveryWrite> {};

TEST_P(RecoveryWriteFaultTest, EveryFileOnceAfterAnotherStart) {
  const RecoveryWrite point = GetParam();
  LinkRig rig;
  rig.Start();
  Interrupt(rig, InterruptionAt(point.state));
  DatabaseFaults faults(rig.Connection());
  faults.Arm(point.write, point.lasting);
  rig.RecoverAtStart();
  rig.RunPass();
  ASSERT_TRUE(faults.Fired()) << "the recovery made fewer writes";
  // At most the cancelled receipt and the file printed once; a lasting
  // failure leaves the rest to the next start.
  EXPECT_LE(FiscalReceipts(rig), point.state == 3 ? 2u : 1u);
  ExpectNoAnswerBothWays(rig);

  RestartHealed(rig);
  PrintSecondReceipt(rig);
  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryWriteFaultTest, ::testing::ValuesIn(RecoveryWrites()),
                         [](const ::testing::TestParamInfo<RecoveryWrite>& param) {
                           return "State" + std::to_string(param.param.state) + "_Write" +
                                  std::to_string(param.param.write) + (param.param.lasting ? "_AndLater" : "_Once");
                         });

// A day close meets the refused write after ABC_1; after a restart ABC_2 is
// printed and the day closed again. Both receipts count in exactly one
// closed day, and every row is stamped with its day's close.
class DayCloseWriteFaultTest : public ::testing::TestWithParam<int> {};

TEST_P(DayCloseWriteFaultTest, ReceiptsCountOnceInTheClosedDays) {
  LinkRig rig;
  rig.Start();
  DatabaseFaults faults(rig.Connection());
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.RunPass();
  ASSERT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  faults.Arm(GetParam());
  rig.DropCommand("CMD_1.mlx", "90");
  rig.RunPass();
  ASSERT_TRUE(faults.Fired()) << "the day close made fewer writes";

  RestartHealed(rig);
  PrintSecondReceipt(rig);
  rig.DropCommand("CMD_2.mlx", "90");
  rig.RunPass();
  ASSERT_TRUE(rig.Answer("CMD_2.ok").has_value()) << rig.Answer("CMD_2.err").value_or("");

  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  EXPECT_EQ(rig.Scalar("select sum(br_bonova) from zets where dtm_tran is not null"), "2");
  EXPECT_EQ(rig.Scalar("select count(*) from zets where dtm_tran is null"), "1");
  EXPECT_EQ(rig.Scalar("select count(*) from sales where dtm_zet is null"), "0");
  EXPECT_EQ(rig.Scalar("select count(*) from payments where dtm_zet is null"), "0");
  EXPECT_EQ(rig.Scalar("select vle_value from vle where vle_key = 'BonID'"), "2");
  // The last close's row carries the last Z report's figures.
  const auto reports = rig.Printer().Printed("report");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(rig.Scalar("select fp_iznos from zets where zet_id ="
                       " (select max(zet_id) from zets where dtm_tran is not null)"),
            reports.back().at("total").get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(DayClose, DayCloseWriteFaultTest, ::testing::Range(1, kDayCloseWrites + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Write" + std::to_string(param.param) + "_Once";
                         });

}  // namespace
}  // namespace kalvento::testing
