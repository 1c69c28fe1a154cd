// A receipt interrupted by a printer that stops answering, and finished by
// the next start of the link from the printer's receipt state.
//
// The interruption leaves the database exactly as a killed link would: once
// the printer is lost the handler touches neither the printer nor the
// database again, it only answers "Comm.err".
#include <gtest/gtest.h>

#include <algorithm>

#include "LinkRig.h"
#include "OlderCurrentTables.h"
#include "P00_msg.h"
#include "SchemaUpgrade.h"
#include "TempInstall.h"

namespace kalvento::testing {
namespace {

const FileLine kBread{"1001", "0", "Hleb", "45.00", "1"};
const FileLine kMilk{"1002", "0", "Mleko", "120.50", "1"};
const std::string kTotal = "165.50";

// The requests of the receipt above on a new printer and database.
const std::vector<int> kReceiptCommands = {33, 62, 102, 43, 107, 107, 48, 52, 52, 74, 76, 103, 33, 53, 56, 76, 76};

// Position (from 1) of the `occurrence`-th `command` in `commands`.
int RequestNumber(const std::vector<int>& commands, int command, int occurrence) {
  int seen = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == command && ++seen == occurrence) return static_cast<int>(i) + 1;
  }
  ADD_FAILURE() << "no request " << command << " #" << occurrence;
  return 0;
}

// Sales standing (not cancelled) on the printer, as "qty amount".
std::vector<std::string> StandingSales(LinkRig& rig) {
  std::vector<std::string> sales;
  for (const sim::Json& receipt : rig.Printer().Printed("fiscal_receipt")) {
    for (const sim::Json& line : receipt.at("lines")) {
      if (line.at("cancelled").get<bool>()) continue;
      sales.push_back(line.at("qty").get<std::string>() + " " + line.at("amount").get<std::string>());
    }
  }
  std::sort(sales.begin(), sales.end());
  return sales;
}

const std::vector<std::string> kReceiptSales = {"1.000 120.50", "1.000 45.00"};

// Prints ABC_1 with the printer falling silent at request `request`, then
// stops the link as if it had been killed and starts it again.
void PrintInterruptedAndRestart(LinkRig& rig, const std::vector<FileLine>& file, int request, bool delivered) {
  rig.DropReceipt("ABC_1.mlx", file);
  rig.Line().CutAt(request, delivered);
  rig.Work().HandleReceiptFile("ABC_1.mlx");
  ASSERT_TRUE(rig.Line().IsCut());
  EXPECT_TRUE(rig.Context().Terminate().Requested());
  EXPECT_TRUE(rig.Answer("Comm.err").has_value());
  EXPECT_FALSE(rig.Answer("ABC_1.ok").has_value());
  rig.Stop();
  rig.Start();
}

TEST(ReceiptRecoveryTest, EveryPrinterState) {
  struct Case {
    const char* name;
    bool earlierReceipt;  // a receipt printed in full before
    std::vector<FileLine> file;
    int command;
    int occurrence;
    bool delivered;
    int state;               // what the printer reports at the restart
    const char* mark;        // tax_id of curr_abc's header row then
    std::size_t receipts;    // fiscal receipts the interrupted file ends up with
    std::int32_t receiptNo;  // ReceiptNo in the end
    const char* payments;    // pay_3/pay_2/pay_1/kusur of the receipt sold
  };
  const FileLine pay1{"PAY_1", "", "", "30", ""};
  const FileLine pay2{"PAY_2", "", "", "20", ""};
  const Case cases[] = {
      {"idle: never opened, printed from the beginning",
       false,
       {kBread, kMilk, EndLine()},
       48,
       1,
       false,
       1,
       "0",
       1,
       1,
       "0.00/0.00/165.50/0.00"},
      {"closed on the printer, not archived",
       false,
       {kBread, kMilk, EndLine()},
       56,
       1,
       true,
       2,
       "S",
       1,
       1,
       "0.00/0.00/165.50/0.00"},
      {"an earlier receipt closed, this one never opened",
       true,
       {kBread, kMilk, EndLine()},
       48,
       1,
       false,
       2,
       "0",
       1,
       2,
       "0.00/0.00/165.50/0.00"},
      {"open: one line sold, cancelled and printed again",
       false,
       {kBread, kMilk, EndLine()},
       52,
       2,
       false,
       3,
       "S",
       2,
       2,
       "0.00/0.00/165.50/0.00"},
      {"open with payment: a payment without its row",
       false,
       {kBread, kMilk, EndLine(), pay1, pay2},
       53,
       2,
       true,
       4,
       "S",
       1,
       1,
       "30.00/20.00/115.50/0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    if (c.earlierReceipt) {
      rig.DropReceipt("ABC_0.mlx", {kBread, EndLine()});
      rig.Work().HandleReceiptFile("ABC_0.mlx");
      ASSERT_EQ(rig.Answer("ABC_0.ok"), "45.00");
    }
    // The earlier receipt programmed the bread already; the file's amounts
    // are paid one by one, every row written with the total read before.
    std::vector<int> commands = c.earlierReceipt
                                    ? std::vector<int>{33, 62, 102, 43, 107, 48, 52, 52, 74, 76, 103, 33, 53, 56}
                                    : kReceiptCommands;
    if (c.file.size() > 3) {
      commands = {33, 62, 102, 43, 107, 107, 48, 52, 52, 74, 76, 103, 33, 53, 33, 53, 33, 53, 56};
    }
    PrintInterruptedAndRestart(rig, c.file, RequestNumber(commands, c.command, c.occurrence), c.delivered);

    EXPECT_EQ(rig.FP().GetReceiptState(), c.state);
    EXPECT_EQ(rig.Scalar("select tax_id from curr_abc where seq = 0"), c.mark);
    rig.RecoverAtStart();

    EXPECT_EQ(rig.Answer("ABC_1.ok"), kTotal);
    EXPECT_EQ(rig.FP().GetReceiptState(), 2);
    EXPECT_EQ(rig.Printer().Printed("fiscal_receipt").size(), c.receipts + (c.earlierReceipt ? 1 : 0));
    EXPECT_EQ(rig.Receipt().ReceiptNo, c.receiptNo);
    EXPECT_EQ(rig.Scalar("select pay_3 || '/' || pay_2 || '/' || pay_1 || '/' || kusur from payments where bon_id = ?",
                         {c.receiptNo}),
              c.payments);
    if (c.state == 3) {
      // The interrupted receipt keeps its number, all its lines cancelled.
      EXPECT_EQ(rig.Scalar("select count(*) from sales where bon_id = ? and ind_storno = 'N'", {c.receiptNo - 1}), "0");
      EXPECT_EQ(rig.Scalar("select iznos from payments where bon_id = ?", {c.receiptNo - 1}), "0.00");
    }
    ExpectJournalMatchesDatabase(rig);
  }
}

// A shop's database from before the current tables' views, the link
// stopped in a receipt: the start's upgrade moves the receipt's rows into
// the tables under the views unchanged, and the recovery finishes the
// receipt once, as it would have on the older tables.
TEST(ReceiptRecoveryTest, AReceiptStoppedInTheOlderCurrentTablesIsFinishedOnceAfterTheUpgrade) {
  struct Case {
    const char* name;
    std::vector<FileLine> file;
    int command;
    int occurrence;
    bool delivered;
    const char* payments;  // pay_3/pay_2/pay_1/kusur
  };
  const FileLine pay1{"PAY_1", "", "", "30", ""};
  const FileLine pay2{"PAY_2", "", "", "20", ""};
  const std::vector<int> paidCommands = {33, 62,  102, 43, 107, 107, 48, 52, 52, 74,
                                         76, 103, 33,  53, 33,  53,  33, 53, 56};
  const Case cases[] = {
      {"lines loaded, never opened", {kBread, kMilk, EndLine()}, 48, 1, false, "0.00/0.00/165.50/0.00"},
      {"closed on the printer, not archived", {kBread, kMilk, EndLine()}, 56, 1, true, "0.00/0.00/165.50/0.00"},
      {"open with a payment row", {kBread, kMilk, EndLine(), pay1, pay2}, 53, 2, true, "30.00/20.00/115.50/0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    const std::vector<int>& commands = c.file.size() > 3 ? paidCommands : kReceiptCommands;
    PrintInterruptedAndRestart(rig, c.file, RequestNumber(commands, c.command, c.occurrence), c.delivered);
    const std::string underWay = CurrentRowsText(rig.Connection());
    RevertToOlderCurrentTables(rig.Connection());
    ASSERT_EQ(CurrentRowsText(rig.Connection()), underWay);

    EXPECT_TRUE(UpgradeSchema(rig.Connection()));
    EXPECT_EQ(CurrentRowsText(rig.Connection()), underWay);
    rig.RecoverAtStart();

    EXPECT_EQ(rig.Answer("ABC_1.ok"), kTotal);
    const auto answered = rig.AnswerWrite("ABC_1.ok");
    EXPECT_EQ(rig.Printer().Printed("fiscal_receipt").size(), 1u);
    EXPECT_EQ(rig.Scalar("select pay_3 || '/' || pay_2 || '/' || pay_1 || '/' || kusur from payments where bon_id = 1"),
              c.payments);
    EXPECT_EQ(StandingSales(rig), kReceiptSales);

    rig.DropReceipt("ABC_2.mlx", {kBread, EndLine()});
    rig.Work().HandleReceiptFile("ABC_2.mlx");
    EXPECT_EQ(rig.Answer("ABC_2.ok"), "45.00");
    EXPECT_EQ(rig.AnswerWrite("ABC_1.ok"), answered) << "answered again";
    EXPECT_EQ(rig.Printer().Printed("fiscal_receipt").size(), 2u);
    EXPECT_EQ(rig.Scalar("select count(*) from curr_abc_rows"), "1") << "the keeper alone";
    ExpectJournalMatchesDatabase(rig);
  }
}

// A printer whose receipt state cannot be read at start is left alone; the
// receipt numbers still go on from the archive.
TEST(ReceiptRecoveryTest, UnreadableStateLeavesThePrinterAloneAndKeepsNumbering) {
  LinkRig rig;
  rig.Start();
  rig.DropReceipt("ABC_1.mlx", {kBread, EndLine()});
  rig.Work().HandleReceiptFile("ABC_1.mlx");
  rig.Stop();
  rig.Start();
  rig.Printer().Control(R"({"refuse_command":76})");
  const std::size_t before = rig.Requests().size();

  rig.RecoverAtStart();

  std::vector<int> commands;
  const auto requests = rig.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    commands.push_back(static_cast<int>(requests[i].at("cmd").get<std::int64_t>()));
  }
  EXPECT_EQ(commands, (std::vector<int>{39, 76})) << "only the non-fiscal close and the refused state request";
  EXPECT_EQ(rig.Receipt().ReceiptNo, 1);
  rig.DropReceipt("ABC_2.mlx", {kMilk, EndLine()});
  rig.Work().HandleReceiptFile("ABC_2.mlx");
  EXPECT_EQ(rig.Scalar("select list(bon_id) from (select bon_id from payments order by bon_id)"), "1,2");
}

// A receipt's rows leave the current tables only together with their copy in
// the archive; rows a failed archive left behind go to the archive before
// the next receipt is printed, never into it.
TEST(ReceiptArchiveTest, FailedArchiveKeepsTheRowsUntilTheyCanBeMoved) {
  LinkRig rig;
  rig.Start();
  SqlQuery(rig.Connection()).Exec("create exception no_archive 'arhiva odbijena'");
  SqlQuery(rig.Connection())
      .Exec("create trigger no_archive for sales before insert as begin exception no_archive; end");

  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.Work().HandleReceiptFile("ABC_1.mlx");
  EXPECT_EQ(rig.Answer("ABC_1.ok"), kTotal);
  EXPECT_EQ(rig.Scalar("select count(*) from curr_sales"), "2");
  EXPECT_EQ(rig.Scalar("select count(*) from curr_payments"), "1");
  EXPECT_EQ(rig.Scalar("select count(*) from sales"), "0");
  EXPECT_EQ(rig.Scalar("select count(*) from payments"), "0");
  const std::string log = TempInstall::ReadFile(rig.LinkLogPath());
  EXPECT_NE(log.find(" 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("arhiva odbijena"), std::string::npos) << log;

  // Still refused: the next receipt is not printed and its file is gone.
  rig.DropReceipt("ABC_2.mlx", {kBread, EndLine()});
  rig.Work().HandleReceiptFile("ABC_2.mlx");
  const auto refused = rig.Answer("ABC_2.err");
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with("Racun nije stampan")) << *refused;
  EXPECT_FALSE(std::filesystem::exists(rig.InboundDir() + "/ABC_2.mlx"));
  EXPECT_EQ(rig.Printer().Printed("fiscal_receipt").size(), 1u);
  EXPECT_EQ(rig.Scalar("select count(*) from curr_sales"), "2");

  SqlQuery(rig.Connection()).Exec("drop trigger no_archive");
  rig.DropReceipt("ABC_3.mlx", {kBread, EndLine()});
  rig.Work().HandleReceiptFile("ABC_3.mlx");
  EXPECT_EQ(rig.Answer("ABC_3.ok"), "45.00");
  EXPECT_EQ(rig.Scalar("select list(bon_id) from (select bon_id from payments order by bon_id)"), "1,2");
  EXPECT_EQ(rig.Scalar("select count(*) from sales where bon_id = 1"), "2");
  ExpectJournalMatchesDatabase(rig);
}

// Articles deleted from the printer and from arts free their numbers.
TEST(ReceiptArticleTest, DeletedArticlesFreeTheirNumbers) {
  LinkRig rig;
  rig.Start();
  // A receipt refused at its third line leaves two articles programmed
  // without turnover, so the printer lets them go.
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, {"1003", "1", "Vino", "800.00", "1"}, EndLine()});
  rig.Work().HandleReceiptFile("ABC_1.mlx");
  ASSERT_EQ(rig.Scalar("select list(plu_id) from (select plu_id from arts order by plu_id)"), "2,3");

  for (const FileLine& article : {kBread, kMilk}) {
    LineValues record;
    record.art_id = article.art_id;
    record.tax_id = article.tax_id;
    record.plu_naziv = article.plu_naziv;
    record.cena = *Currency::Parse(article.cena);
    SaleItem item(rig.Services(), record);
    EXPECT_GT(item.plu_id, 0);
    item.DeleteArticle();
    EXPECT_EQ(item.plu_id, 0);
  }
  EXPECT_EQ(rig.Scalar("select count(*) from arts"), "0");
  EXPECT_EQ(rig.FP().GetArticleCount(), 0);

  rig.DropReceipt("ABC_2.mlx", {kMilk, EndLine()});
  rig.Work().HandleReceiptFile("ABC_2.mlx");
  EXPECT_EQ(rig.Answer("ABC_2.ok"), "120.50");
  EXPECT_EQ(rig.Scalar("select plu_id from arts where art_id = '1002'"), "2");
}

// The printer falls silent at request k of a receipt (before executing it,
// or after, its reply lost), the link ends; at the next start the recovery
// finishes the receipt. Journal and database must agree on every receipt,
// and the receipt's sales must stand on the printer exactly once.
class InterruptEveryRequestTest : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(InterruptEveryRequestTest, RecoveryLosesAndDoublesNothing) {
  const auto [request, delivered] = GetParam();
  const int command = kReceiptCommands[static_cast<std::size_t>(request - 1)];
  LinkRig rig;
  rig.Start();
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.Line().CutAt(request, delivered);
  rig.Work().HandleReceiptFile("ABC_1.mlx");
  // Once the receipt is open the answer names the lost printer; before, the
  // command that met no answer. After the archive the receipt is printed and
  // recorded: it is answered ".ok" at once (the total from its payment row),
  // so the producer never sends it again, and "Comm.err" still says that the
  // printer is gone.
  const std::string lost = rig.Answer("Comm.err").value_or("<none>");
  const bool afterArchive = request == static_cast<int>(kReceiptCommands.size());
  if (request >= RequestNumber(kReceiptCommands, 48, 1) && !afterArchive) {
    EXPECT_EQ(lost, Msg::Serbian(1));
  } else if (command == 107) {
    EXPECT_TRUE(lost.starts_with("Red ")) << lost;
  } else if (request < RequestNumber(kReceiptCommands, 48, 1)) {
    EXPECT_TRUE(lost.starts_with("Komanda ")) << lost;
  } else {
    EXPECT_EQ(lost, "Exc-103 FP");
  }
  if (afterArchive) {
    EXPECT_EQ(rig.Answer("ABC_1.ok"), kTotal);
  } else {
    EXPECT_FALSE(rig.Answer("ABC_1.ok").has_value());
  }
  rig.Stop();
  rig.Start();

  rig.RecoverAtStart();

  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb", "Mleko"}}});
  const int state = rig.FP().GetReceiptState();
  EXPECT_TRUE(state == 1 || state == 2) << "no receipt left open, state " << state;
  const std::vector<std::string> standing = StandingSales(rig);
  if (standing.empty()) {
    // Only an article the printer took without the link hearing it stays
    // unknown to arts; the reprint is refused ("PLU exists") and answered.
    EXPECT_TRUE(command == 107 && delivered);
    const std::string line =
        request == RequestNumber(kReceiptCommands, 107, 1) ? "Red 1 : Artikal: 1001" : "Red 2 : Artikal: 1002";
    EXPECT_TRUE(rig.Answer("ABC_1.err").value_or("").starts_with(line + "\r\nKomanda 107"));
  } else {
    EXPECT_EQ(standing, kReceiptSales);
    EXPECT_EQ(rig.Answer("ABC_1.ok"), kTotal);
  }
}

INSTANTIATE_TEST_SUITE_P(Receipt, InterruptEveryRequestTest,
                         ::testing::Combine(::testing::Range(1, static_cast<int>(kReceiptCommands.size()) + 1),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& param) {
                           const int request = std::get<0>(param.param);
                           return "Request" + std::to_string(request) + "_Command" +
                                  std::to_string(kReceiptCommands[static_cast<std::size_t>(request - 1)]) +
                                  (std::get<1>(param.param) ? "_ReplyLost" : "_RequestLost");
                         });

}  // namespace
}  // namespace kalvento::testing
