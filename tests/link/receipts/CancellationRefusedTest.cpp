// The printer refuses to cancel a line of a receipt the link must cancel
// (after a stop left it open, or after a sale was refused mid-receipt). The
// receipt is paid out only at the 0.00 the printer reports: a refused
// cancellation is tried again, and while an amount still stands the receipt
// stays open, nothing is printed on top of it, and the database says line by
// line which sales stand and which are cancelled.
#include <gtest/gtest.h>

#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

// ABC_2 of these tests: an article no other file sells.
const FileLine kEggs{"1004", "0", "Jaja", "80.00", "1"};
const SentReceipt kEggsReceipt{"ABC_2.mlx", {"Jaja"}};
const SentReceipt kThreeLines{"ABC_1.mlx", {"Hleb", "Mleko", "Sir"}};

// Makes the printer refuse the cancellation of bread (PLU 2, the first
// article programmed) `times` times.
void RefuseBreadCancellation(LinkRig& rig, int times) {
  for (int i = 0; i < times; ++i) rig.Printer().Control(R"({"refuse_command":52,"data_prefix":"S-2"})");
}

// "art_id:ind_storno" of curr_sales in the order sold.
std::string SaleMarks(LinkRig& rig, const std::string& table) {
  std::string marks;
  for (const SqlRow& row : rig.Rows("select art_id, ind_storno from " + table + " order by dtm_tran")) {
    if (!marks.empty()) marks += " ";
    marks += row.Text(0) + ":" + row.Text(1);
  }
  return marks;
}

// A stop left bread and milk sold on an open receipt of three lines. At the
// next start the printer refuses to cancel the bread: once (the second try
// cancels it), or until the faults end (the receipt stays open meanwhile).
TEST(CancellationRefusedTest, AtStartAReceiptWithALineStandingIsNeverPaidOutNorPrintedAgain) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "refused until the faults end" : "refused once");
    LinkRig rig;
    rig.Start();
    Interrupt(rig, {3, "open, two lines sold", {kBread, kMilk, kCheese, EndLine()}, 52, 3, false});
    RefuseBreadCancellation(rig, persistent ? 10 : 1);
    const auto shown = rig.RecoverAtStart();
    if (persistent) {
      EXPECT_TRUE(shown.has_value()) << "the operator hears that the receipt is not finished";
      EXPECT_EQ(rig.FP().GetReceiptState(), 3) << "paid out with an amount standing";
      EXPECT_EQ(rig.FP().ReceiptAmount.Format(2), "45.00");
      EXPECT_TRUE(rig.Printer().Printed("fiscal_receipt").empty());
      EXPECT_EQ(SaleMarks(rig, "curr_sales"), "1001:N 1002:D") << "what stands, as it stands";
      EXPECT_EQ(rig.Scalar("select count(*) from curr_payments"), "0");
      // A receipt sent meanwhile is not printed on top of it.
      rig.DropReceipt("ABC_2.mlx", {kEggs, EndLine()});
      rig.RunPass();
      EXPECT_TRUE(rig.Answer("ABC_2.err").value_or("").starts_with("Racun nije stampan"));
      EXPECT_EQ(rig.FP().GetReceiptState(), 3);
      rig.Printer().Control(R"({"clear_faults":true})");
      rig.RunPass();
    }
    rig.RunPass();
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "465.50");
    const std::vector<sim::Json> receipts = rig.Printer().Printed("fiscal_receipt");
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].at("total").get<std::string>(), "0.00") << "the interrupted one, cancelled";
    ExpectEachReceiptOnce(
        rig, persistent ? std::vector<SentReceipt>{kThreeLines, kEggsReceipt} : std::vector<SentReceipt>{kThreeLines});
  }
}

// The printer refuses the third sale of a receipt; cancelling the two sold,
// it refuses the bread once. The second try cancels it: the receipt ends at
// 0.00, both rows marked cancelled, answered ".err" with the sale's refusal.
// Refused for longer, the receipt stays open and unanswered until it can be
// cancelled; then, nothing of it standing, it is printed again.
TEST(CancellationRefusedTest, MidReceiptTheRowsSayWhichLinesTheCancellationReached) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "refused until the faults end" : "refused once");
    LinkRig rig;
    rig.Start();
    rig.Printer().Control(R"({"refuse_command":52,"occurrence":3})");
    RefuseBreadCancellation(rig, persistent ? 10 : 1);
    rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, kCheese, EndLine()});
    rig.RunPass();
    if (persistent) {
      EXPECT_EQ(rig.FP().GetReceiptState(), 3);
      EXPECT_EQ(SaleMarks(rig, "curr_sales"), "1001:N 1002:D");
      EXPECT_TRUE(rig.AnswerNames().empty()) << "answered while its bread stands on an open receipt";
      rig.Printer().Control(R"({"clear_faults":true})");
      rig.RunPass();
      EXPECT_EQ(rig.Answer("ABC_1.ok"), "465.50");
    } else {
      EXPECT_TRUE(rig.Answer("ABC_1.err").value_or("").find("Komanda 52") != std::string::npos)
          << rig.Answer("ABC_1.err").value_or("<none>");
      EXPECT_EQ(SaleMarks(rig, "sales"), "1001:D 1002:D");
    }
    ExpectEachReceiptOnce(rig, {kThreeLines});
  }
}

}  // namespace
}  // namespace kalvento::testing
