// A receipt file printed on the simulated printer: the commands it sends, the
// rows it leaves and the answer it gives.
#include <gtest/gtest.h>

#include "DataPacket.h"
#include "LinkRig.h"
#include "P00_msg.h"

namespace kalvento::testing {
namespace {

// Command number and data of each request from index `from` of the journal.
std::vector<std::pair<int, std::string>> RequestsFrom(const LinkRig& rig, std::size_t from) {
  std::vector<std::pair<int, std::string>> requests;
  const auto journal = rig.Requests();
  // `from` is the journal's size taken before the step under test, so the first request returned
  // is the first one that step caused. If the step sent nothing, the result is empty.
  for (std::size_t i = from; i < journal.size(); ++i) {
    requests.emplace_back(journal[i].at("cmd").get<int>(), journal[i].at("data").get<std::string>());
  }
  return requests;
}

// Drops the data so that a test can compare a whole sequence at once: an extra, missing or
// reordered request fails the comparison.
std::vector<int> CommandsFrom(const LinkRig& rig, std::size_t from) {
  std::vector<int> commands;
  for (const auto& [command, data] : RequestsFrom(rig, from)) commands.push_back(command);
  return commands;
}

// The printer's letter of tax group 0 as the journal shows it (UTF-8 of the
// Windows-1250 byte 0xC0).
const std::string kGroup0Letter = "\xC5\x94";

// googletest builds a new fixture for each test, so each one begins with its own rig, started
// without extra settings. That is why receipt numbers begin at 1 and the first article programmed
// gets PLU 2. A test that needs a setting stops the rig and starts it again with it.
class ReceiptPrintingTest : public ::testing::Test {
 protected:
  ReceiptPrintingTest() { rig_.Start(); }

  LinkRig rig_;
};

TEST_F(ReceiptPrintingTest, TwoNewArticlesSendTheFullCommandSequence) {
  rig_.DropReceipt("ABC_1.mlx",
                   {{"1001", "0", "Hleb", "45.00", "1"}, {"1002", "0", "Mleko", "120.50", "1"}, EndLine()});
  // Taken right before the handler runs, so that requests from the start of the link stay out of
  // the comparison.
  const std::size_t before = rig_.Requests().size();

  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  // Both articles are programmed (107) before the receipt is opened (48), so a refused article
  // leaves nothing open on the printer. Then come the two sales (52), the payment (53) and the
  // close (56). The indexes used below are positions in this list: 4 and 5 are the articles, 7 and
  // 8 the sales, 13 the payment.
  EXPECT_EQ(CommandsFrom(rig_, before),
            (std::vector<int>{33, 62, 102, 43, 107, 107, 48, 52, 52, 74, 76, 103, 33, 53, 56, 76, 76}));
  const auto requests = RequestsFrom(rig_, before);
  EXPECT_EQ(requests[2].second, "1,4719,");
  EXPECT_EQ(requests[3].second, "9");
  // Programming carries the tax letter, the PLU, the price and the name. The sales below then name
  // only the PLU: "S2" is the bread programmed here.
  EXPECT_EQ(requests[4].second, "P" + kGroup0Letter + "2,45.00,Hleb");
  EXPECT_EQ(requests[5].second, "P" + kGroup0Letter + "3,120.50,Mleko");
  EXPECT_EQ(requests[7].second, "S2");
  EXPECT_EQ(requests[8].second, "S3");
  // 45.00 + 120.50 = 165.50, paid in one amount because the file has no payment lines.
  EXPECT_EQ(requests[13].second, "P165.50");

  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "165.50");
  EXPECT_FALSE(std::filesystem::exists(rig_.InboundDir() + "/ABC_1.mlx"));
  EXPECT_EQ(rig_.Scalar("select count(*) from sales where bon_id = 1"), "2");
  EXPECT_EQ(rig_.Scalar("select count(*) from payments where bon_id = 1"), "1");
  EXPECT_EQ(rig_.Scalar("select pay_1 from payments"), "165.50");
  EXPECT_EQ(rig_.Scalar("select count(*) from arts"), "2");
  ExpectJournalMatchesDatabase(rig_);
}

// Round amounts read back from the database as numbers: the line, the
// archive and the answer all carry 100000.00.
TEST_F(ReceiptPrintingTest, ARoundPriceIsPrintedArchivedAndAnswered) {
  rig_.DropReceipt("ABC_1.mlx", {{"7001", "0", "Televizor", "100000.00", "1"}, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "100000.00");
  // The message after << is evaluated only when the expectation fails, which is when the answer
  // exists, so the optional is not dereferenced while empty.
  EXPECT_FALSE(rig_.Answer("ABC_1.err").has_value()) << *rig_.Answer("ABC_1.err");
  // The quantity is 1 and nothing else is sold, so price, line amount, receipt total and payment
  // are one value, and a single expected text serves all five queries.
  for (const char* sql : {"select cena from sales where bon_id = 1", "select iznos from sales where bon_id = 1",
                          "select iznos from payments where bon_id = 1", "select pay_1 from payments where bon_id = 1",
                          "select cena from arts where art_id = '7001'"}) {
    EXPECT_EQ(rig_.Scalar(sql), "100000.00") << sql;
  }
  ExpectJournalMatchesDatabase(rig_);
}

TEST_F(ReceiptPrintingTest, KnownArticlesAreProgrammedOnlyWhenTheirPriceChanged) {
  const FileLine bread{"1001", "0", "Hleb", "45.00", "1"};
  const FileLine milk{"1002", "0", "Mleko", "120.50", "1"};
  rig_.DropReceipt("ABC_1.mlx", {bread, milk, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  std::size_t before = rig_.Requests().size();
  rig_.DropReceipt("ABC_2.mlx", {bread, milk, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_2.mlx");
  // The first receipt's sequence without its two 107 requests: the articles are in arts at the
  // same price, so the printer needs nothing new before the opening.
  EXPECT_EQ(CommandsFrom(rig_, before),
            (std::vector<int>{33, 62, 102, 43, 48, 52, 52, 74, 76, 103, 33, 53, 56, 76, 76}));
  EXPECT_EQ(rig_.Answer("ABC_2.ok"), "165.50");

  before = rig_.Requests().size();
  FileLine dearerBread = bread;
  dearerBread.cena = "50.00";
  rig_.DropReceipt("ABC_3.mlx", {dearerBread, milk, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_3.mlx");
  const auto requests = RequestsFrom(rig_, before);
  // An ASSERT, since the indexes 4 and 5 below must exist.
  ASSERT_GE(requests.size(), 6u);
  // The bread keeps PLU 2 and only its new price is sent. The opening (48) follows at once, which
  // shows that the unchanged milk was not sent again and that the price changes before the receipt
  // is open.
  EXPECT_EQ(requests[4], std::make_pair(107, std::string("C2,50.00")));
  EXPECT_EQ(requests[5].first, 48);
  EXPECT_EQ(rig_.Scalar("select cena from arts where art_id = '1001'"), "50.00");
  // 50.00 + 120.50: the new price is the one sold.
  EXPECT_EQ(rig_.Answer("ABC_3.ok"), "170.50");
  EXPECT_EQ(rig_.Scalar("select list(bon_id) from (select distinct bon_id from payments order by bon_id)"), "1,2,3");
  ExpectJournalMatchesDatabase(rig_);
}

// The arts rows of a receipt's articles are read eight at a time: more
// lines than one read holds, an article sold twice, a code the database
// compares equal (a trailing blank) and an article new among known ones each
// find their PLU, and only the new one is programmed.
TEST_F(ReceiptPrintingTest, EveryLineFindsItsArticleHoweverManyTheReceiptSells) {
  // Programmed in file order on an empty printer, the ten articles get PLUs 2 to 11, so article
  // 1003 has PLU 4 and article 1005 has PLU 6.
  std::vector<FileLine> known;
  for (int article = 1001; article <= 1010; ++article) {
    known.push_back({std::to_string(article), "0", "Artikal " + std::to_string(article), "10.00", "1"});
  }
  std::vector<FileLine> first = known;
  first.push_back(EndLine());
  rig_.DropReceipt("ABC_1.mlx", first);
  rig_.Work().HandleReceiptFile("ABC_1.mlx");
  ASSERT_EQ(rig_.Answer("ABC_1.ok"), "100.00");

  std::vector<FileLine> second = known;
  // The second receipt repeats the ten and adds three lines: 1003 again with quantity 2 (PLU 4),
  // 1005 with a trailing blank (PLU 6) and the new 1011, which takes the next number, 12.
  second.push_back({"1003", "0", "Artikal 1003", "10.00", "2"});
  second.push_back({"1005 ", "0", "Artikal 1005", "10.00", "1"});
  second.push_back({"1011", "0", "Novi", "5.00", "1"});
  second.push_back(EndLine());
  const std::size_t before = rig_.Requests().size();
  rig_.DropReceipt("ABC_2.mlx", second);
  rig_.Work().HandleReceiptFile("ABC_2.mlx");

  std::vector<std::string> programmed;
  std::vector<std::string> sold;
  for (const auto& [command, data] : RequestsFrom(rig_, before)) {
    if (command == 107) programmed.push_back(data);
    if (command == 52) sold.push_back(data);
  }
  EXPECT_EQ(programmed, std::vector<std::string>{"P" + kGroup0Letter + "12,5.00,Novi"});
  // The sales keep the order of the file. A quantity of 1 is left out of the text, any other is
  // sent with three decimals, as in "S4*2.000".
  EXPECT_EQ(sold, (std::vector<std::string>{"S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S11", "S4*2.000",
                                            "S6", "S12"}));
  // Ten lines at 10.00, then 20.00, 10.00 and 5.00. The eleven arts rows below show that the code
  // with the trailing blank did not become an article of its own.
  EXPECT_EQ(rig_.Answer("ABC_2.ok"), "135.00");
  EXPECT_EQ(rig_.Scalar("select count(*) from arts"), "11");
  ExpectJournalMatchesDatabase(rig_);
}

TEST_F(ReceiptPrintingTest, TaxGroupNotEnabledOnLineThreeOpensNothing) {
  // The third line is the only one in tax group 1. The two before it are valid, so they are
  // already programmed when it is refused.
  rig_.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "1"},
                                 {"1002", "0", "Mleko", "120.50", "1"},
                                 {"1003", "1", "Vino", "800.00", "1"},
                                 EndLine()});
  const std::size_t before = rig_.Requests().size();
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  EXPECT_EQ(rig_.Answer("ABC_1.err"), "Red 3 : " + Msg::Serbian(60));
  // The sequence ends after the second 107 with no 48, so there is no receipt to cancel or close.
  // The two programmed articles stay in arts, which keeps arts in step with the printer.
  EXPECT_EQ(CommandsFrom(rig_, before), (std::vector<int>{33, 62, 102, 43, 107, 107}));
  EXPECT_EQ(rig_.Scalar("select list(art_id) from (select art_id from arts order by art_id)"), "1001,1002");
  // The refused file must leave no rows in the current tables, or a later start would find a
  // receipt to finish. The printer's state stays 1, as nothing was opened.
  EXPECT_EQ(rig_.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(rig_.Scalar("select count(*) from curr_sales"), "0");
  EXPECT_EQ(rig_.FP().GetReceiptState(), 1);
}

TEST_F(ReceiptPrintingTest, Payments) {
  struct Case {
    const char* name;
    std::vector<FileLine> file;
    std::vector<std::string> sent;  // data of every command 53
    // Listed from pay_3 down because the columns run against the keywords: PAY_1 is stored in
    // pay_3, PAY_2 in pay_2, and the rest of the total in pay_1. Amounts of 30 and 20 on a total
    // of 100.00 give "30.00/20.00/50.00".
    std::string pay321;             // pay_3/pay_2/pay_1
    std::string kusur;
    std::string answer;
  };
  const FileLine sale{"P1", "0", "Torta", "100.00", "1"};
  // A payment line has the same five fields as a sale: the keyword stands in the article code's
  // place and the amount in the price's, the others being empty.
  const auto pay = [](const char* keyword, const char* amount) { return FileLine{keyword, "", "", amount, ""}; };
  // File amounts are sent in turn until the total is covered. 150 on 100.00 leaves 50.00 in kusur,
  // and the later 20 and 5 are not sent. With 60 and 60, the first leaves 40.00 open, so the
  // second is sent whole and kusur is 20.00. A total of zero still gets one payment, "P0.00".
  const Case cases[] = {
      {"no keyword lines", {sale, EndLine()}, {"P100.00"}, "0.00/0.00/100.00", "0.00", "100.00"},
      {"two file amounts and the rest",
       {sale, EndLine(), pay("PAY_1", "30"), pay("PAY_2", "20")},
       {"C30.00", "D20.00", "P50.00"},
       "30.00/20.00/50.00",
       "0.00",
       "100.00"},
      {"first amount covers all",
       {sale, EndLine(), pay("PAY_1", "150"), pay("PAY_2", "20"), pay("PAY_3", "5")},
       {"C150.00"},
       "150.00/0.00/0.00",
       "50.00",
       "100.00"},
      {"two amounts over the total",
       {sale, EndLine(), pay("PAY_1", "60"), pay("PAY_2", "60")},
       {"C60.00", "D60.00"},
       "60.00/60.00/0.00",
       "20.00",
       "100.00"},
      {"total zero",
       {{"P2", "0", "Kolac", "40.00", "2"}, {"P2", "0", "Kolac", "40.00", "-2"}, EndLine()},
       {"P0.00"},
       "0.00/0.00/0.00",
       "0.00",
       "0.00"},
  };
  // The cases share one rig, so the file number is also the receipt number used as bon_id. Moving
  // or inserting a case shifts the numbers 5 and 1 in the queries after the loop.
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ABC_" + std::to_string(++file);
    rig_.DropReceipt(name + ".mlx", c.file);
    const std::size_t before = rig_.Requests().size();
    rig_.Work().HandleReceiptFile(name + ".mlx");

    std::vector<std::string> sent;
    for (const auto& [command, data] : RequestsFrom(rig_, before)) {
      if (command == 53) sent.push_back(data);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(rig_.Answer(name + ".ok"), c.answer);
    const SqlParams bon{file};
    EXPECT_EQ(rig_.Scalar("select pay_3 || '/' || pay_2 || '/' || pay_1 from payments where bon_id = ?", bon),
              c.pay321);
    EXPECT_EQ(rig_.Scalar("select pay_4 + pay_5 + pay_6 from payments where bon_id = ?", bon), "0.00");
    EXPECT_EQ(rig_.Scalar("select kusur from payments where bon_id = ?", bon), c.kusur);
    EXPECT_EQ(rig_.Scalar("select card_id from payments where bon_id = ?", bon), "<null>");
  }
  // The cancelled sale row counts and marks the payment.
  EXPECT_EQ(rig_.Scalar("select items_no || ind_storno || ind_popust from payments where bon_id = 5"), "1DN");
  // The same three columns for a receipt without cancelling: one item, and neither flag set.
  EXPECT_EQ(rig_.Scalar("select items_no || ind_storno || ind_popust from payments where bon_id = 1"), "1NN");
  ExpectJournalMatchesDatabase(rig_);
}

TEST_F(ReceiptPrintingTest, RefusedFileAmountIsPaidInCashAndAnsweredOk) {
  // Only the first payment is refused. The 30 is dropped, the whole 100.00 is paid as the rest,
  // and pay_3 stays 0.00. A refused file amount thus does not cancel the receipt, unlike a refusal
  // of the rest in the next test.
  rig_.Printer().Control(R"({"refuse_command":53,"occurrence":1})");
  rig_.DropReceipt("ABC_1.mlx", {{"P1", "0", "Torta", "100.00", "1"}, EndLine(), {"PAY_1", "", "", "30", ""}});
  const std::size_t before = rig_.Requests().size();
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  std::vector<std::string> sent;
  for (const auto& [command, data] : RequestsFrom(rig_, before)) {
    if (command == 53) sent.push_back(data);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"C30.00", "P100.00"}));
  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "100.00");
  EXPECT_EQ(rig_.Scalar("select pay_3 || '/' || pay_1 from payments"), "0.00/100.00");
  ExpectJournalMatchesDatabase(rig_);
}

// After the receipt was opened, a refusal cancels what was sold, pays the
// zero total, closes and archives the receipt, and answers with the refusal.
TEST_F(ReceiptPrintingTest, RefusalAfterOpeningCancelsTheReceipt) {
  struct Case {
    const char* name;
    const char* refusal;
    std::string answerStart;
    // Counts the sales made before the refusal: only the bread when the second sale is refused,
    // both articles when the payment is.
    const char* cancelledRows;
  };
  const Case cases[] = {
      {"second sale", R"({"refuse_command":52,"occurrence":2})", "Artikal: 1002\r\nKomanda 52 - Prodaja artikla", "1"},
      {"the only payment", R"({"refuse_command":53,"occurrence":1})", "Komanda 53 - Placanje", "2"},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ABC_" + std::to_string(++file);
    rig_.DropReceipt(name + ".mlx",
                     {{"1001", "0", "Hleb", "45.00", "1"}, {"1002", "0", "Mleko", "120.50", "1"}, EndLine()});
    // Only one occurrence is refused, so the zero payment that ends the cancelled receipt goes
    // through, even when the refused command was itself a payment.
    rig_.Printer().Control(c.refusal);
    rig_.Work().HandleReceiptFile(name + ".mlx");

    const auto answer = rig_.Answer(name + ".err");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->starts_with(c.answerStart)) << *answer;
    const SqlParams bon{file};
    EXPECT_EQ(rig_.Scalar("select count(*) from sales where bon_id = ? and ind_storno = 'D'", bon), c.cancelledRows);
    EXPECT_EQ(rig_.Scalar("select count(*) from sales where bon_id = ? and ind_storno = 'N'", bon), "0");
    EXPECT_EQ(rig_.Scalar("select iznos || '/' || pay_1 || '/' || ind_storno from payments where bon_id = ?", bon),
              "0.00/0.00/D");
    const auto receipts = rig_.Printer().Printed("fiscal_receipt");
    // A cancelled receipt still comes out as a fiscal receipt, with total 0.00, and uses up a
    // number: one per case. The two cases therefore take 1 and 2, and the receipt after the loop
    // gets 3.
    ASSERT_EQ(receipts.size(), static_cast<std::size_t>(file));
    EXPECT_EQ(receipts.back().at("total").get<std::string>(), "0.00");
    EXPECT_EQ(rig_.FP().GetReceiptState(), 2);
  }
  // The next receipt takes the next number.
  rig_.DropReceipt("ABC_9.mlx", {{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_9.mlx");
  EXPECT_EQ(rig_.Answer("ABC_9.ok"), "45.00");
  EXPECT_EQ(rig_.Scalar("select max(bon_id) from payments"), "3");
  ExpectJournalMatchesDatabase(rig_);
}

TEST_F(ReceiptPrintingTest, SaleTexts) {
  const std::size_t before = rig_.Requests().size();
  rig_.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "1"},
                                 {"1002", "0", "Mleko", "120.50", "2"},
                                 {"1003", "0", "Sir", "3", "1.005"},
                                 {"1004", "0", "Kafa", "3.00", "0.333"},
                                 {"1005", "0", "Bombone", "1", "0.333"},
                                 {"1002", "0", "Mleko", "120.50", "-2"},
                                 EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  std::vector<std::string> sales;
  for (const auto& [command, data] : RequestsFrom(rig_, before)) {
    if (command == 52) sales.push_back(data);
  }
  // A cancelling line puts the minus before the PLU and sends the quantity as positive: -2 of PLU
  // 3 becomes "S-3*2.000".
  EXPECT_EQ(sales, (std::vector<std::string>{"S2", "S3*2.000", "S4*1.005", "S5*0.333", "S6*0.333", "S-3*2.000"}));
  // Six lines leave five rows, because cancelling marks the milk's row "D" instead of adding one.
  // Amounts are rounded to two decimals: 3 x 1.005 = 3.015 gives 3.02, 3.00 x 0.333 = 0.999 gives
  // 1.00, and 1 x 0.333 gives 0.33.
  EXPECT_EQ(rig_.Scalar("select list(iznos || ind_storno, ' ') from (select iznos, ind_storno from sales order by "
                        "art_id)"),
            "45.00N 241.00D 3.02N 1.00N 0.33N");
  // The cancelled 241.00 is left out: 45.00 + 3.02 + 1.00 + 0.33.
  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "49.35");
  ExpectJournalMatchesDatabase(rig_);

  // With UvekPunNaziv the quantity goes with every sale.
  rig_.Stop();
  rig_.Start("UvekPunNaziv=D");
  const std::size_t again = rig_.Requests().size();
  rig_.DropReceipt("ABC_2.mlx", {{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_2.mlx");
  // The bread is already known, so no 107 is sent and the sale is the sixth request, right after
  // the opening.
  EXPECT_EQ(RequestsFrom(rig_, again)[5], std::make_pair(52, std::string("S2*1.000")));
}

TEST_F(ReceiptPrintingTest, CancellingMoreThanWasSoldCancelsTheReceipt) {
  // One is taken back from a sale of two. The cancelling line finds no sale to match and is
  // refused with the receipt already open, so the sale that stood is cancelled too and its row is
  // marked "D".
  rig_.DropReceipt("ABC_1.mlx",
                   {{"1002", "0", "Mleko", "120.50", "2"}, {"1002", "0", "Mleko", "120.50", "-1"}, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");
  EXPECT_EQ(rig_.Answer("ABC_1.err"), "Exc-101 select - storno item not exist");
  EXPECT_EQ(rig_.Scalar("select ind_storno from sales"), "D");
  ExpectJournalMatchesDatabase(rig_);
}

TEST_F(ReceiptPrintingTest, MissingCustomerDisplayKeepsTheReceiptAndEndsTheLink) {
  rig_.Printer().Control(R"({"display":"unplugged"})");
  rig_.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  EXPECT_EQ(rig_.Answer("Comm.err"), Msg::Serbian(2));
  // The only answer is the one about the link: ABC_1 gets neither ".ok" nor ".err", since its fate
  // is still open.
  EXPECT_EQ(rig_.AnswerNames(), std::vector<std::string>{"Comm.err"});
  EXPECT_TRUE(rig_.Context().Terminate().Requested());
  // The header row (seq 0) and the file's two lines. They stay in the current table because the
  // receipt was neither printed nor refused.
  EXPECT_EQ(rig_.Scalar("select count(*) from curr_abc"), "3");
  EXPECT_TRUE(rig_.Printer().Printed("fiscal_receipt").empty());
}

TEST_F(ReceiptPrintingTest, ReceiptExportWhenSaljiRacunUvekIsSet) {
  rig_.Stop();
  rig_.Start("ExportFormat=XML", "SaljiRacunUvek=D");
  // Two at 45.00 make the 90.00 answered. The milk is sold and cancelled in full, so it adds
  // nothing to the total and must not appear in the export.
  rig_.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "2"},
                                 {"1002", "0", "Mleko", "120.50", "1"},
                                 {"1002", "0", "Mleko", "120.50", "-1"},
                                 EndLine()});
  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "90.00");
  const DataPacket exported = DataPacket::LoadFile(rig_.AnswerDir() + "/ZR071.xml");
  ASSERT_EQ(exported.RowCount(), 1u) << "the standing sale only";
  EXPECT_EQ(exported.Value(0, *exported.FieldIndex("ART_ID")), "1001");
}

// The day close keeps the last receipt number in vle; the next day goes on
// from it, or from the open day's own receipts.
TEST_F(ReceiptPrintingTest, ReceiptNumbersGoOnAcrossADayClose) {
  struct Case {
    const char* name;
    const char* setup;
    const char* next;
  };
  // The cases build on each other: the 57 put into vle by the second is still there in the third,
  // where the open day's receipt 12 must win over it and give 13. In the first case the 57 in zets
  // alone does not count, and numbering starts at 1.
  const Case cases[] = {
      {"nothing known", "", "1"},
      {"closed day's last number", "insert into vle (vle_key, vle_value) values ('BonID', '57')", "58"},
      {"the open day's receipts win", "insert into payments (zet_id, bon_id) values ('000002', 12)", "13"},
  };
  SqlQuery query(rig_.Connection());
  query.Exec(
      "insert into zets (zet_id, trm_id, dtm_tran, end_bon_id) values ('000001', '07', '2024-05-01 21:00:00', 57)");
  // The row without dtm_tran is the open day, to which the receipts below belong.
  query.Exec("insert into zets (zet_id, trm_id) values ('000002', '07')");
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.setup != '\0') SqlQuery(rig_.Connection()).Exec(c.setup);
    // The restart comes after the setup rows are in, so that the recovery takes the last number
    // from the database and not from the previous case.
    rig_.Stop();
    rig_.Start();
    rig_.RecoverAtStart();
    const std::string name = "ABC_" + std::to_string(++file);
    rig_.DropReceipt(name + ".mlx", {{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
    rig_.Work().HandleReceiptFile(name + ".mlx");
    EXPECT_EQ(rig_.Receipt().ReceiptNo, std::stoi(c.next));
    // The setup's payment row has no iznos, so this condition leaves it out and finds only the
    // receipt just printed.
    EXPECT_EQ(rig_.Scalar("select max(bon_id) from payments where zet_id = '000002' and iznos is not null"), c.next);
    // Removes the printed receipt, or its number would count as the open day's last in the next
    // case: after receipt 1 the second case would go on with 2 instead of 58.
    SqlQuery(rig_.Connection()).Exec("delete from payments where iznos is not null");
    SqlQuery(rig_.Connection()).Exec("delete from sales");
  }
}

}  // namespace
}  // namespace kalvento::testing
