// The simulated printer's own rules, on the command state machine directly.
#include <gtest/gtest.h>

#include <string>

#include "FiscalPrinter.h"
#include "JsonText.h"
#include "PrinterState.h"

namespace kalvento::sim {
namespace {

// Group letters as the host sends them.
const std::string kA(1, static_cast<char>(0xC0));   // group 0
// With the VAT settings used below, groups 1 and 3 are active and group 0 is not, so kA then
// serves as the letter of an inactive group.
const std::string kG(1, static_cast<char>(0xC3));   // group 1
const std::string kDj(1, static_cast<char>(0x80));  // group 3

// Bits of status byte 0. The refusals tested here set kSummary, together with kInvalid when the
// command is unknown or does not fit the printer's state, or with kSyntax when its data is not
// acceptable. A refusal rule sets kSummary alone.
constexpr int kSummary = 1 << 5;
constexpr int kInvalid = 1 << 1;
constexpr int kSyntax = 1 << 0;

class FiscalPrinterTest : public ::testing::Test {
 protected:
  // Gives the whole result, for tests that expect a refusal or look at the status bytes.
  CommandResult Run(int command, std::string_view data = {}) { return printer.Execute(command, data); }
  // Runs a command that must succeed and gives its reply.
  std::string Ok(int command, std::string_view data = {}) {
    const CommandResult r = Run(command, data);
    // An EXPECT, so the test goes on after an unexpected refusal and later failures may only
    // follow from this one.
    EXPECT_FALSE(r.refused) << "command " << command << " \"" << data << "\" refused";
    return r.reply;
  }
  std::vector<Json> Printed(const std::string& type) const {
    std::vector<Json> found;
    for (const Json& e : journal.Entries())
      if (e.at("type").get<std::string>() == type) found.push_back(e);
    return found;
  }
  // Two articles in group 0 and one in group 3 (VAT programme).
  void ProgramVatArticles() {
    // The flags 010110000 switch on groups 1, 3 and 4, and the nine rates after them give 18 to
    // group 3 and 8 to group 4. This must come first: a new printer has only group 0 active and
    // refuses articles in the others.
    Ok(83, "02,010110000,0,0,0,18,8,0,0,0,0");
    Ok(107, "P" + kG + "2,12.50,Hleb");
    Ok(107, "P" + kDj + "3,3.00,Mleko");
    Ok(107, "P" + kDj + "4,2.35,Sir");
  }

  // Tests change state directly, and the printer acts on it at the next command. The printer is
  // declared last because it is built on the other three.
  PrinterState state;
  Journal journal;
  FixedClock clock{LocalTime{2009, 3, 5, 17, 45, 30, 0}};
  FiscalPrinter printer{state, journal, clock};
};

TEST_F(FiscalPrinterTest, WholeReceiptFromProgrammingToCloseLeavesItsRecord) {
  ProgramVatArticles();
  Ok(102, "1,4719,Petar Petrovic");
  EXPECT_EQ(Ok(76, "T"), "0,0,0,0");  // a new printer: state 1

  EXPECT_EQ(Ok(48, "1;4719,1"), "1,1");
  EXPECT_EQ(Run(76, "T").status[2] & (1 << 3), 1 << 3) << "fiscal receipt open bit";
  EXPECT_EQ(Ok(52, "S2"), "1250");
  EXPECT_EQ(Ok(52, "S3*0.333"), "100");    // 0.999 rounds up to 1.00
  EXPECT_EQ(Ok(52, "S4*0.500"), "118");    // 1.175 rounds up to 1.18
  EXPECT_EQ(Ok(52, "S-3*0.333"), "-100");  // cancels the earlier sale
  // 1250 + 118 = 1368: the 100 sold and cancelled is out of the total, but its line still counts.
  EXPECT_EQ(Ok(76, "T"), "1,3,1368,0");    // three sale lines, one cancelled
  EXPECT_EQ(Ok(103), "1,3,1368,0");        // no payment yet: can be voided
  // R gives what is left to pay, 1368 - 1000 = 368. The next payment of 500 covers it, and D gives
  // the change, 132.
  EXPECT_EQ(Ok(53, "C10.00"), "R,368");
  EXPECT_EQ(Ok(103).substr(0, 1), "0");
  EXPECT_TRUE(Run(52, "S2").refused) << "no sale after a payment";
  EXPECT_EQ(Ok(53, "P5.00"), "D,132");
  EXPECT_EQ(Ok(56), "1,1");

  EXPECT_EQ(Ok(76, "T"), "0,3,1368,1500");  // state 2 until the next Z
  const auto receipts = Printed("fiscal_receipt");
  ASSERT_EQ(receipts.size(), 1u);
  const Json& r = receipts[0];
  EXPECT_EQ(r.at("total").get<std::string>(), "13.68");
  EXPECT_EQ(r.at("paid").get<std::string>(), "15.00");
  EXPECT_EQ(r.at("change").get<std::string>(), "1.32");
  EXPECT_EQ(r.at("cashier").get<std::string>(), "Petar Petrovic");
  const Json& lines = r.at("lines");
  // The cancel adds no line of its own; it marks the line it takes back, which keeps its quantity.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(DumpJson(lines[0]),
            R"({"plu":2,"name":"Hleb","group":1,"qty":"1.000","price":"12.50","amount":"12.50","cancelled":false})");
  EXPECT_EQ(lines[1].at("cancelled").get<bool>(), true);
  EXPECT_EQ(lines[1].at("qty").get<std::string>(), "0.333");
  EXPECT_EQ(lines[2].at("amount").get<std::string>(), "1.18");
  EXPECT_EQ(DumpJson(r.at("payments")), R"([{"kind":"C","amount":"10.00"},{"kind":"P","amount":"5.00"}])");

  // The Z report carries the day per group and brings state 1 back.
  EXPECT_EQ(Ok(69, "0A"), "1,1368,0,1250,0,118,0,0,0,0,0");
  EXPECT_EQ(Ok(76, "T"), "0,0,0,0");
  // The Z used up number 1, so this X report shows 2, with the day's sums back at zero.
  EXPECT_EQ(Ok(69, "2"), "2,0,0,0,0,0,0,0,0,0,0");
  const auto reports = Printed("report");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].at("kind").get<std::string>(), "Z");
  EXPECT_EQ(reports[0].at("groups")[1].get<std::string>(), "12.50");
  // The three other entries are the receipt and the two reports. A step that prints something more
  // changes this number.
  EXPECT_EQ(Printed("request").size(), journal.Entries().size() - 3) << "every request is journalled";
}

TEST_F(FiscalPrinterTest, ReceiptOfTotalZeroNeedsOnePaymentOfZero) {
  ProgramVatArticles();
  Ok(48, "1;4719,1");
  Ok(52, "S2*2.000");
  Ok(52, "S-2*2.000");
  // Nothing is owed, yet the close is refused: it asks for a payment, not just for a covered
  // total.
  EXPECT_TRUE(Run(56).refused) << "no payment made";
  EXPECT_EQ(Ok(53, "P0.00"), "D,0");
  EXPECT_EQ(Ok(56), "1,1");
  EXPECT_EQ(Ok(76, "T"), "0,1,0,0") << "items counts the cancelled sale line";
}

TEST_F(FiscalPrinterTest, RefusalsChangeNothingAndSayWhy) {
  ProgramVatArticles();
  struct Case {
    const char* name;
    int command;
    std::string data;
    bool openReceipt;
    int bits;  // of status byte 0
  };
  // The cases run in order on one printer. 800000 x 12.50 is 10 000 000.00, over the line limit.
  // PLU 3001 is one past the capacity of 3000, and group 0 is inactive under the VAT settings.
  // "cancel of nothing sold" relies on no earlier case having left a sale of PLU 2 in the open
  // receipt.
  const Case cases[] = {
      {"unknown command", 55, "", false, kSummary | kInvalid},
      {"sale without receipt", 52, "S2", false, kSummary | kInvalid},
      {"sale of an unprogrammed PLU", 52, "S77", true, kSummary | kSyntax},
      {"sale with four decimals", 52, "S2*1.0005", true, kSummary | kSyntax},
      {"cancel of nothing sold", 52, "S-2", true, kSummary | kInvalid},
      {"line over 9 900 000.00", 52, "S2*800000", true, kSummary | kSyntax},
      {"payment letter unknown", 53, "X1.00", true, kSummary | kSyntax},
      {"payment without receipt", 53, "P1.00", false, kSummary | kInvalid},
      {"close without payment", 56, "", true, kSummary | kInvalid},
      {"wrong password", 48, "1;1234,1", false, kSummary | kSyntax},
      {"second receipt", 48, "1;4719,1", true, kSummary | kInvalid},
      {"non-fiscal in fiscal", 38, "", true, kSummary | kInvalid},
      {"non-fiscal line without receipt", 42, "text", false, kSummary | kInvalid},
      {"close non-fiscal without receipt", 39, "", false, kSummary | kInvalid},
      {"header without number", 43, "text", false, kSummary | kSyntax},
      {"clock shift in receipt", 60, "1", true, kSummary | kInvalid},
      {"Z in receipt", 69, "0A", true, kSummary | kInvalid},
      {"report kind unknown", 69, "5", false, kSummary | kSyntax},
      {"cash out below zero", 70, "-1.00", false, kSummary | kInvalid},
      {"period reversed", 79, "290208,010208", false, kSummary | kSyntax},
      {"period date impossible", 50, "300208,010308", false, kSummary | kSyntax},
      {"cashier wrong password", 102, "1,0000,Ana", false, kSummary | kSyntax},
      {"cashier in receipt", 102, "1,4719,Ana", true, kSummary | kInvalid},
      {"PLU exists", 107, "P" + kG + "2,1.00,Other", false, kSummary | kInvalid},
      {"PLU name held by another", 107, "P" + kG + "9,1.00,Hleb", false, kSummary | kInvalid},
      {"PLU beyond capacity", 107, "P" + kG + "3001,1.00,Far", false, kSummary | kSyntax},
      {"PLU in inactive group", 107, "P" + kA + "9,1.00,Inactive", false, kSummary | kSyntax},
      {"PLU without name", 107, "P" + kG + "9,1.00,", false, kSummary | kSyntax},
      {"price change of absent PLU", 107, "C99,1.00", false, kSummary | kInvalid},
      {"delete of absent PLU", 107, "D99", false, kSummary | kInvalid},
      {"article subcommand unknown", 107, "Z", false, kSummary | kSyntax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.openReceipt && !state.fiscal) Ok(48, "1;4719,1");
    // Even an empty receipt closes only after a payment, hence the P100.00 before the 56.
    if (!c.openReceipt && state.fiscal) {
      Ok(53, "P100.00");
      Ok(56);
    }
    // Taken after the receipt has been opened or closed for the case, so that only the refused
    // command lies between the two snapshots.
    const std::string before = DumpJson(StateToJson(state));
    const CommandResult r = Run(c.command, c.data);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.status[0], c.bits);
    EXPECT_EQ(r.reply, "");
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(DumpJson(StateToJson(state)), before);
  }
}

TEST_F(FiscalPrinterTest, TaxSettingsChangeOnlyOnAClosedDayWithoutArticles) {
  EXPECT_EQ(Ok(83), "02,100000000,0,0,0,0,0,0,0,0,0");
  const std::string vat = "02,010110000,0,0,0,18,8,0,0,0,0";

  Ok(107, "P" + kA + "1,1.00,Nevazeci PLU zbog reseta");
  EXPECT_FALSE(Run(83, vat).refused) << "PLU 1 alone does not stop the change";
  EXPECT_EQ(Ok(83), vat);

  // In turn: another first field, eight flags instead of nine, eight rates instead of nine, a flag
  // that is not a digit, and a rate of 180. The day is closed and PLU 1 is the only article, so
  // only the text can cause the refusal.
  for (const char* malformed :
       {"01,010110000,0,0,0,18,8,0,0,0,0", "02,01011000,0,0,0,18,8,0,0,0,0", "02,010110000,0,0,0,18,8,0,0,0",
        "02,01011000x,0,0,0,18,8,0,0,0,0", "02,010110000,0,0,0,180,8,0,0,0,0"}) {
    EXPECT_EQ(Run(83, malformed).status[0], kSummary | kSyntax) << malformed;
  }

  Ok(107, "P" + kG + "2,1.00,Hleb");
  EXPECT_EQ(Run(83, "02,100000000,0,0,0,0,0,0,0,0,0").status[0], kSummary | kInvalid) << "other articles";
  Ok(48, "1;4719,1");
  Ok(52, "S2");
  // Works even with the receipt open, as only PLU 2 was sold.
  Ok(107, "D1");  // PLU 1 has no turnover
  EXPECT_TRUE(Run(107, "D2").refused) << "PLU with turnover since the Z";
  EXPECT_EQ(Run(83, vat).status[0], kSummary | kInvalid) << "receipt open";
  Ok(53, "P1.00");
  Ok(56);
  EXPECT_TRUE(Run(107, "D2").refused) << "still turnover until the Z";
  EXPECT_EQ(Run(83, vat).status[0], kSummary | kInvalid) << "day has turnover";
  // The Z clears the turnover that kept PLU 2 from being deleted, and with PLU 2 gone the tax
  // settings can change again.
  Ok(69, "0A");
  Ok(107, "D2");
  EXPECT_FALSE(Run(83, "02,100000000,0,0,0,0,0,0,0,0,0").refused);
  EXPECT_EQ(Ok(83), "02,100000000,0,0,0,0,0,0,0,0,0");
  Ok(48, "1;4719,1");
  Ok(53, "P0.00");
  Ok(56);
  // Closes the day again after the zero receipt, before the last change of settings.
  Ok(69, "0A");
  Ok(83, "02,000000000,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(Run(48, "1;4719,1").status[0], kSummary | kInvalid) << "no active tax group";
}

// The articles go in as 5, 2, 9, and the walk must give them by number. A name is the last field
// of the command, so a comma in it belongs to the name.
TEST_F(FiscalPrinterTest, ArticleMemoryWalksWithItsCursor) {
  Ok(107, "P" + kA + "5,1.00,Five");
  Ok(107, "P" + kA + "2,2.00,Two");
  Ok(107, "P" + kA + "9,9.99,Nine, with comma");
  // Capacity, longest name, and articles programmed.
  EXPECT_EQ(Ok(107, "I"), "3000,32,3");

  const std::string letter = kA;
  EXPECT_EQ(Ok(107, "F"), "P,2," + letter + ",200,Two");
  EXPECT_EQ(Ok(107, "N"), "P,5," + letter + ",100,Five");
  EXPECT_EQ(Ok(107, "N"), "P,9," + letter + ",999,Nine, with comma");
  EXPECT_EQ(Ok(107, "N"), "F");
  EXPECT_EQ(Ok(107, "R2"), "P,2," + letter + ",200,Two");
  EXPECT_EQ(Ok(107, "N"), "P,5," + letter + ",100,Five") << "R moves the cursor";
  EXPECT_EQ(Ok(107, "R7"), "F");
  EXPECT_EQ(Ok(107, "N"), "P,9," + letter + ",999,Nine, with comma") << "an absent PLU leaves the cursor";

  // Deleting the article the cursor is on still lets the walk go on.
  Ok(107, "F");
  // The cursor holds its place by number: with 2 deleted, N still goes on to the next higher one,
  // 5.
  Ok(107, "D2");
  EXPECT_EQ(Ok(107, "N"), "P,5," + letter + ",100,Five");
  Ok(107, "C5,4.40");
  EXPECT_EQ(Ok(107, "R5"), "P,5," + letter + ",440,Five");
  const std::string longName(40, 'x');
  Ok(107, "P" + kA + "6,1.00," + longName);
  EXPECT_EQ(Ok(107, "R6"), "P,6," + letter + ",100," + longName.substr(0, 32));
}

TEST_F(FiscalPrinterTest, PaperOutRefusesPrintingButAnswersReadsWithTheBits) {
  ProgramVatArticles();
  state.conditions.paperOut = true;
  const CommandResult open = Run(48, "1;4719,1");
  EXPECT_TRUE(open.refused);
  // The mask covers both paper bits. Paper out alone sets bit 0, while journal out, tested below,
  // sets bit 0 and bit 2.
  EXPECT_EQ(open.status[2] & 0x05, 0x01);
  EXPECT_FALSE(state.fiscal.has_value());
  // None of these is refused for want of paper, but their replies still carry the bit, and the
  // host makes an error of it.
  for (const auto& [command, data] : std::vector<std::pair<int, std::string>>{{62, ""},
                                                                              {76, "T"},
                                                                              {103, ""},
                                                                              {90, "1"},
                                                                              {99, ""},
                                                                              {83, ""},
                                                                              {107, "I"},
                                                                              {107, "F"},
                                                                              {74, "W"},
                                                                              {33, ""}}) {
    const CommandResult r = Run(command, data);
    EXPECT_FALSE(r.refused) << command << data;
    EXPECT_EQ(r.status[2] & 0x01, 0x01);
  }
  // Programming an article is refused without paper, unlike the reads of article memory above.
  EXPECT_TRUE(Run(107, "P" + kG + "8,1.00,Eight").refused);

  state.conditions.paperOut = false;
  state.conditions.journalOut = true;
  EXPECT_EQ(Run(62).status[2] & 0x05, 0x05) << "journal out shows both paper bits";
  state.conditions.journalOut = false;
  EXPECT_EQ(Ok(48, "1;4719,1"), "1,1");
}

TEST_F(FiscalPrinterTest, ConditionsShowInEveryReply) {
  state.conditions.displayUnplugged = true;
  state.clockSet = false;
  const CommandResult fine = Run(62);
  EXPECT_FALSE(fine.refused) << "the display alone refuses nothing";
  // Exact equality: the two condition bits come without kSummary, so a reader of the status must
  // not take a nonzero byte 0 for a refusal.
  EXPECT_EQ(fine.status[0], (1 << 3) | (1 << 2));
  // A refusal adds its bits to the conditions and does not replace them.
  EXPECT_EQ(Run(56).status[0], kSummary | kInvalid | (1 << 3) | (1 << 2));
  state.fiscalised = false;
  EXPECT_EQ(Run(90, "1").status[5], 0);
  state.fiscalised = true;
  EXPECT_EQ(Run(90, "1").status[5], 1 << 3);
  Ok(38);
  // Bit 5 marks the non-fiscal receipt, where a fiscal one sets bit 3 of the same byte.
  EXPECT_EQ(Run(42, "Tekst").status[2], 1 << 5) << "non-fiscal receipt open bit";
}

TEST_F(FiscalPrinterTest, ClockRunsFromTheHostWithItsOffset) {
  EXPECT_EQ(Ok(62), "05-03-09 17:45:30");
  Ok(60, "1");
  EXPECT_EQ(Ok(62), "05-03-09 18:45:30");
  // The offset is added to the host's time: 17:45:30 plus 7 h is 00:45:30 the next day. Each 60
  // with "0" then takes an hour off, and 5 h gives 22:45:30 on the first day.
  state.clockOffsetSeconds = 7 * 3600;
  EXPECT_EQ(Ok(62), "06-03-09 00:45:30") << "the offset crosses midnight";
  Ok(60, "0");
  Ok(60, "0");
  EXPECT_EQ(Ok(62), "05-03-09 22:45:30");
}

TEST_F(FiscalPrinterTest, NonFiscalReceiptPrintsItsLines) {
  // The leading digit picks the header line and is not part of the text.
  Ok(43, "0PRODAVNICA KALVENTO");
  EXPECT_EQ(state.headerLines[0], "PRODAVNICA KALVENTO");
  EXPECT_EQ(Ok(38), "1");
  Ok(42, "Prva linija");
  // Too long a line is cut to 30 characters, not refused.
  Ok(42, std::string(35, 'y'));
  EXPECT_EQ(Ok(39), "1");
  const auto printed = Printed("nonfiscal_receipt");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(DumpJson(printed[0].at("lines")), "[\"Prva linija\",\"" + std::string(30, 'y') + "\"]");
  // The non-fiscal receipt took number 1, so this is receipt 2 overall but the first fiscal one.
  EXPECT_EQ(Ok(48, "1;4719,1"), "2,1") << "the receipt counter counts both kinds";
}

TEST_F(FiscalPrinterTest, CashInAndOutKeepTheDrawerAboveZero) {
  EXPECT_EQ(Ok(70, "100.00"), "10000,10000,0");
  EXPECT_EQ(Ok(70, "-30.50"), "6950,10000,3050");
  // One hundredth more than the 69.50 in the drawer. The next amount fails for its third decimal.
  EXPECT_TRUE(Run(70, "-69.51").refused);
  EXPECT_TRUE(Run(70, "1.001").refused);
}

TEST_F(FiscalPrinterTest, TextsAreJournalledAsUtf8AndLettersAsGroups) {
  // The literal is split because a hex escape takes in all hex digits that follow, and the "a"
  // after each escape is one.
  const std::string name =
      "\x8A"
      "argarepa \xE8"
      "aj";  // "Šargarepa čaj" in CP1250
  Ok(107, "P" + kA + "2,1.00," + name);
  Ok(48, "1;4719,1");
  Ok(52, "S2");
  Ok(53, "P1.00");
  Ok(56);
  const auto receipts = Printed("fiscal_receipt");
  const Json& line = receipts.at(0).at("lines").at(0);
  EXPECT_EQ(line.at("name").get<std::string>(),
            "\xC5\xA0"
            "argarepa \xC4\x8D"
            "aj");
  // The journal has the group's number, not the byte 0xC0 that the host sent.
  EXPECT_EQ(line.at("group").get<std::int64_t>(), 0);
}

TEST_F(FiscalPrinterTest, RefusalRuleHitsTheKthOccurrenceOnce) {
  // Refuses the second command 53 whose data begins with "C". P0.00 does not count towards the
  // two.
  printer.AddRefusalRule({53, 2, "C", 0});
  ProgramVatArticles();
  Ok(48, "1;4719,1");
  Ok(52, "S2");
  Ok(53, "P0.00");  // not matching the prefix
  Ok(53, "C1.00");  // first "C"
  const CommandResult r = Run(53, "C1.00");
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.status[0], kSummary);
  // P0.00 and the first C1.00; the refused payment left nothing behind.
  EXPECT_EQ(state.fiscal->payments.size(), 2u);
  Ok(53, "C1.00");  // the rule fired once
  // A rule is removed once it has fired, which is why the same payment went through just above.
  EXPECT_TRUE(printer.RefusalRules().empty());
}

}  // namespace
}  // namespace kalvento::sim
