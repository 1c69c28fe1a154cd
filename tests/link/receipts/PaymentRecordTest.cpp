// Payments as the printer took them: every payment the printer accepted is in
// the database with its kind at once, before anything else is asked of the
// printer and whatever fails or stops after it; a failure after an accepted
// payment never makes the link pay again on a guess.
#include <gtest/gtest.h>

#include <cerrno>

#include "DatabaseFaults.h"
#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

// 90.00: PAY_1 50 (card, "C"), the rest 40 in cash.
const FileLine kTwoBreads{"1001", "0", "Hleb", "45.00", "2"};
const FileLine kCard50{"PAY_1", "", "", "50", ""};

// The payments of the printer's fiscal receipts, "C50.00 P40.00".
std::string PrinterPayments(LinkRig& rig) {
  std::string text;
  for (const sim::Json& receipt : rig.Printer().Printed("fiscal_receipt")) {
    for (const sim::Json& paid : receipt.at("payments")) {
      if (!text.empty()) text += " ";
      text += paid.at("kind").get<std::string>() + paid.at("amount").get<std::string>();
    }
    text += ";";
  }
  return text;
}

// pay_3/pay_2/pay_1/kusur of the one row of `table`.
std::string PaymentRow(LinkRig& rig, const std::string& table) {
  const auto rows = rig.Rows("select pay_3, pay_2, pay_1, kusur from " + table);
  if (rows.size() != 1) return std::to_string(rows.size()) + " rows";
  return rows[0].Money(0).Format(2) + "/" + rows[0].Money(1).Format(2) + "/" + rows[0].Money(2).Format(2) + "/" +
         rows[0].Money(3).Format(2);
}

// The printer took the card payment; the reading of the receipt state that
// comes next fails. The card payment is recorded as card, the rest is paid
// once, in cash, and nothing is paid twice.
TEST(PaymentRecordTest, AReadingRefusedAfterACardPaymentPaysNothingAgain) {
  LinkRig rig;
  rig.Start();
  // The first 76 reads the total to pay; every later one is refused once.
  rig.Printer().Control(R"({"refuse_command":76,"occurrence":2})");
  rig.DropReceipt("ABC_1.mlx", {kTwoBreads, EndLine(), kCard50});
  rig.RunPass();
  rig.RunPass();
  EXPECT_EQ(PrinterPayments(rig), "C50.00 P40.00;");
  EXPECT_EQ(PaymentRow(rig, "payments"), "50.00/0.00/40.00/0.00");
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "90.00");
  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb"}}});
}

// A file amount the printer refuses after an earlier one was taken: only
// what is still due is paid in cash (no change for card money).
TEST(PaymentRecordTest, ARefusedFileAmountAfterATakenOneLeavesOnlyTheRestToPay) {
  LinkRig rig;
  rig.Start();
  rig.Printer().Control(R"({"refuse_command":53,"occurrence":2})");
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine(), kPay1, kPay2});
  rig.RunPass();
  EXPECT_EQ(PrinterPayments(rig), "C30.00 P135.50;");
  EXPECT_EQ(PaymentRow(rig, "payments"), "30.00/0.00/135.50/0.00");
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  ExpectEachReceiptOnce(rig, {kFirstReceipt});
}

// Every write of a receipt commits as it is made, also inside the work
// pass's grouping of statements: a link killed after the printer took the
// payments and before the close leaves them in curr_payments with their
// kinds, and the next start keeps them.
TEST(PaymentRecordTest, KilledAfterThePaymentsThePaymentRowIsThereWithItsKinds) {
  LinkRig rig;
  ASSERT_TRUE(rig.KilledBefore(56, 1, [](LinkRig& link) {
    link.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine(), kPay1, kPay2});
    link.RunPass();
  }));
  rig.Start();
  EXPECT_EQ(PaymentRow(rig, "curr_payments"), "30.00/20.00/115.50/0.00");
  EXPECT_EQ(rig.Scalar("select count(*) from curr_sales"), "2");
  rig.RecoverAtStart();
  EXPECT_EQ(PaymentRow(rig, "payments"), "30.00/20.00/115.50/0.00");
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  ExpectEachReceiptOnce(rig, {kFirstReceipt});
}

// A write refused after the card payment's row was written leaves that row
// where it is: killed right after the refusal (when the receipt's end reads
// the printer's state), the next start finds the card payment and records
// the one the database refused with its kind too.
TEST(PaymentRecordTest, AWriteRefusedAfterThePaymentRowLeavesTheRowThere) {
  LinkRig rig;
  // The first 76 reads the total to pay, the second the state after the refusal.
  ASSERT_TRUE(rig.KilledBefore(76, 2, [](LinkRig& link) {
    DatabaseFaults faults(link.Connection());
    // From the second payment's record on, the database refuses every write.
    link.Line().BeforeCommand(53, 2, [&faults] { faults.Arm(1, true); });
    link.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine(), kPay1, kPay2});
    link.RunPass();
  }));
  rig.Start();
  DatabaseFaults(rig.Connection()).Disarm();
  EXPECT_EQ(PaymentRow(rig, "curr_payments"), "30.00/0.00/0.00/0.00");
  rig.RecoverAtStart();
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  ExpectEachReceiptOnce(rig, {kFirstReceipt});
}

// The port goes away just before the display clear that comes before the
// payment, so that clear never reaches the line: what the payment handed the
// port to read while the clear was on the line still waits there once the
// payment is given up, and must not touch the payment that is gone. The
// receipt is cancelled and the file refused with the port's failure, once.
TEST(PaymentRecordTest, APortLostBeforeThePaymentsClearRefusesTheReceiptOnce) {
  LinkRig rig;
  rig.Start();
  // The first clear starts the receipt, the second comes before the payment.
  rig.Line().BeforeCommand(33, 2, [] { throw SerialPortError("the adapter was unplugged", ENODEV); });
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.RunPass();
  EXPECT_EQ(rig.Answer("ABC_1.err"), "the adapter was unplugged");
  ExpectEachReceiptOnce(rig, {kFirstReceipt});
}

}  // namespace
}  // namespace kalvento::testing
