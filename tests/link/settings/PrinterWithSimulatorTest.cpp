// The printer object against the simulated FP-550 on a real pseudo-terminal:
// what every operation puts on the line, paper out, a lost printer, and what
// the checks and readers make of the printer's real answers.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "CodePage.h"
#include "LinkContext.h"
#include "ScriptedOperator.h"
#include "SimulatorFixture.h"
#include "TempInstall.h"
#include "TtySerialLine.h"

namespace kalvento {
namespace {

using Kind = ScriptedOperator::Kind;

// Runs the same printer object against a simulated device that keeps its own state, so a test can
// check what the printer made of a command as well as what was sent. Control() changes the device
// from outside, Requests() reads back its record, and Shown() holds what the operator saw. No
// clock is passed to the link here, so times are real and tests can't compare them exactly.
class PrinterWithSimulatorTest : public ::testing::Test {
 protected:
  PrinterWithSimulatorTest() {
    auto presenter = std::make_unique<ScriptedOperator>();
    // The pointer is taken before the move, after which the link owns the presenter; it is valid
    // only as long as link_ is.
    shown_ = presenter.get();
    link_ = std::make_unique<LinkContext>(install_.Machine(), std::move(presenter), line_);
  }

  TFormFP& FP() { return link_->FP(); }
  ScriptedOperator& Shown() { return *shown_; }

  // A command as the printer recorded it, not as the link meant to send it.
  struct Request {
    int sequence;
    int command;
    std::string data;  // as the printer read it, in UTF-8
    bool refused;
  };
  std::vector<Request> Requests() const {
    std::vector<Request> requests;
    for (const sim::Json& entry : printer_.Printed("request")) {
      // The first three keys are required. "refused" is optional, and an entry without it counts
      // as accepted.
      requests.push_back(Request{entry.at("seq").get<int>(), entry.at("cmd").get<int>(),
                                 entry.at("data").get<std::string>(), entry.value("refused", false)});
    }
    return requests;
  }

  // The order of these members matters. The line opens the device of printer_, and the link uses
  // both the line and the installation, so each must be built after what it needs. Destruction
  // runs the other way and takes the link down first.
  test::SimulatedPrinter printer_;
  testing::TempInstall install_;
  TtySerialLine line_{printer_.Device()};
  std::unique_ptr<LinkContext> link_;
  ScriptedOperator* shown_ = nullptr;
};

// The calls form a sequence that a real printer would accept, not a free list: the article is
// programmed before it is sold, lines and payment fall inside an open receipt, and the day is
// closed last. The table above the calls must keep the same order.
TEST_F(PrinterWithSimulatorTest, EveryOperationSendsItsCommandAndData) {
  // The tax group letter is a single raw byte, so this string is not UTF-8. ProgramArticle takes
  // it as it is.
  const std::string hleb = std::string("P") + TFormFP::TaxGroupLetter(0) + "2,12.50,Hleb";
  const struct {
    int command;
    std::string data;  // bytes as sent
  } expected[] = {
      {62, ""},
      {90, "1"},
      {99, ""},
      {83, ""},
      {107, "I"},
      {76, "T"},
      {33, ""},
      {47, "DRAVIKON"},
      {35,
       "Dobrodo\x9A"
       "li"},
      {102, "1,4719,ABCDEFGHIJKLMNOPQRSTUVWX"},
      {43, "9Hvala na poseti"},
      {107, hleb},
      {48, "1;4719,1"},
      {52, "S2"},
      {52, "S2"},
      {52, "S-2"},
      {74, "W"},
      {103, ""},
      {53, "P12.50"},
      {56, ""},
      {38, ""},
      {42, "Kafa" + std::string(20, ' ') + "120.00"},
      {39, ""},
      {106, "10"},
      {70, "100.00"},
      {80, ""},
      {60, "1"},
      {60, "0"},
      {69, "2"},
      {50, "010109,311209"},
      {79, "010109,311209"},
      {111, "0"},
      {69, "0A"},
  };

  FP().ReadClock();
  FP().ReadDiagnostics();
  FP().ReadTaxNumber();
  FP().ReadTaxSettings();
  FP().ReadArticleInfo();
  FP().ReadReceiptStatus();
  FP().ClearDisplay();
  FP().DisplayUpperLine("DRAVIKON");
  FP().DisplayLowerLine("Dobrodošli");
  FP().SetOperatorName("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");  // 30 characters, 24 kept
  FP().SetHeaderLine(9, "Hvala na poseti");
  FP().ProgramArticle(hleb);
  FP().OpenFiscalReceipt();
  FP().SellItem("S2");
  FP().SellItem("S2");
  // Two sales less one storno leave 12.50 + 12.50 - 12.50 = 12.50, which the payment below covers
  // exactly so that the receipt can close.
  FP().StornoItem("S-2");
  FP().ReadStatus();
  FP().ReadReceiptInfo();
  FP().Payment("P12.50");
  FP().CloseFiscalReceipt();
  FP().OpenNonFiscalReceipt();
  FP().PrintNonFiscalLine("Kafa", "120.00");
  FP().CloseNonFiscalReceipt();
  FP().OpenDrawer("10");
  FP().Deposit("100.00");
  FP().Beep();
  FP().ShiftClock("1");
  FP().ShiftClock("0");
  FP().PrintXReport("2");
  FP().PrintTaxReport("010109", "311209");
  FP().PrintPeriodicReport("010109", "311209");
  FP().PrintArticlesSold('0');
  FP().CloseDay();

  const auto requests = Requests();
  // The rows are compared by position, so one extra or missing request would shift all that
  // follow.
  ASSERT_EQ(requests.size(), std::size(expected));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].command, expected[i].command) << "request " << i;
    // The printer records its data in UTF-8, so the expected bytes are converted the same way
    // before comparing.
    EXPECT_EQ(requests[i].data, CodePageToUtf8(expected[i].data, "CP1250")) << "request " << i;
    EXPECT_FALSE(requests[i].refused) << "request " << i;
  }
  // Shows that the shortened name was stored by the device and not merely sent.
  EXPECT_EQ(printer_.State().at("cashier").get<std::string>(), "ABCDEFGHIJKLMNOPQRSTUVWX");
  ASSERT_EQ(printer_.Printed("fiscal_receipt").size(), 1U);
  EXPECT_EQ(printer_.Printed("fiscal_receipt")[0].at("total").get<std::string>(), "12.50");
  EXPECT_TRUE(Shown().History().empty());
}

// The refused sale and its resend are the third and fourth requests, after the article and the
// opening.
TEST_F(PrinterWithSimulatorTest, PaperOutIsPromptedAndTheCommandResentWithTheNextSequence) {
  FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(0) + "2,12.50,Hleb");
  FP().OpenFiscalReceipt();
  printer_.Control(R"({"paper":"out"})");
  // The paper comes back while the prompt is up, as when an operator changes it and presses OK.
  // Without this the resend would meet paper out again and the prompt would return.
  Shown().OnShow = [&](const ScriptedOperator::Shown&) { printer_.Control(R"({"paper":"in"})"); };

  FP().SellItem("S2");

  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].kind, Kind::PaperPrompt);
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 1003");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_TRUE(requests[2].refused);
  EXPECT_FALSE(requests[3].refused);
  EXPECT_EQ(requests[3].command, 52);
  EXPECT_EQ(requests[3].sequence, requests[2].sequence + 1);
  // The device saw the resend as a new command. Together with the total below, this shows that the
  // article was sold once: not lost, and not counted twice.
  EXPECT_TRUE(printer_.Printed("retransmission").empty());
  EXPECT_EQ(printer_.State().at("fiscal_receipt").at("total").get<std::string>(), "12.50");
}

TEST_F(PrinterWithSimulatorTest, ALostPrinterDuringCloseRaisesItsTextAndAsksToTerminate) {
  FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(0) + "2,12.50,Hleb");
  FP().OpenFiscalReceipt();
  FP().SellItem("S2");
  FP().Payment("P12.50");
  // Power goes off after full payment, so the only thing left to fail is the close itself.
  printer_.Control(R"({"power":"off"})");
  try {
    FP().CloseFiscalReceipt();
    FAIL() << "a lost printer must throw";
  } catch (const FPCommandError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Komanda 56 - Zatvaranje racuna\nStampac se ne javlja - proverite stampac i kabl!\n\nStatus: "
              "000000000000");
  }
  EXPECT_TRUE(link_->Terminate().Requested());

  // The readers after it fall back to their defaults and tell the lost
  // printer (message 1), once however many of them find it so.
  Shown().Clear();
  EXPECT_EQ(FP().GetTaxGroups(), "000000000");
  // A lost printer gives false here without a wrong-firmware message, so the single entry below is
  // the one shown by GetTaxGroups.
  EXPECT_FALSE(FP().CheckFirmware());
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 1001");
  EXPECT_EQ(Shown().History()[0].text, link_->Messages().GetMsg(1));
}

// The device's own firmware is accepted as it comes; the later versions are set from outside. The
// history is never cleared, so its single entry also proves that the two accepted versions showed
// nothing.
TEST_F(PrinterWithSimulatorTest, CheckFirmwareAcceptsOnlyTheKnownVersions) {
  EXPECT_TRUE(FP().CheckFirmware());
  printer_.Control(R"({"firmware":"1.50SR 26JUL04 1000,BA46"})");
  EXPECT_TRUE(FP().CheckFirmware());
  printer_.Control(R"({"firmware":"2.01SR 21MAY08 1330,AC2A"})");
  EXPECT_FALSE(FP().CheckFirmware());
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].text, "Pogresan firmware: 2.01SR 21MAY08 1330,AC2A");
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 9999");
}

TEST_F(PrinterWithSimulatorTest, ReadersOfANewPrinter) {
  const std::time_t before = std::time(nullptr);
  const LocalTime clock = FP().GetDateTime();
  std::tm printerTime{};
  // std::tm counts years from 1900 and months from 0. A tm_isdst of -1 lets mktime work out summer
  // time for that date; a fixed value could put the result an hour off.
  printerTime.tm_year = clock.year - 1900;
  printerTime.tm_mon = clock.month - 1;
  printerTime.tm_mday = clock.day;
  printerTime.tm_hour = clock.hour;
  printerTime.tm_min = clock.minute;
  printerTime.tm_sec = clock.second;
  printerTime.tm_isdst = -1;
  // The simulated printer keeps the host's clock.
  EXPECT_LE(std::abs(std::difftime(std::mktime(&printerTime), before)), 60.0);

  EXPECT_TRUE(FP().CheckDateTimeSet());
  EXPECT_TRUE(FP().IsFiscalized());
  EXPECT_EQ(FP().GetDeviceNumber(), "DT554412");
  EXPECT_EQ(FP().GetFirmware(), "2.00SR 21MAY08 1330,AC2A");
  EXPECT_EQ(FP().GetTaxGroups(), "100000000");
  EXPECT_EQ(FP().GetArticleCount(), 0);
  // Only the length is checked, which is what the reader guarantees by its cut to nine characters.
  EXPECT_EQ(FP().GetTaxNumber().size(), 9U);
  EXPECT_TRUE(Shown().History().empty());

  printer_.Control(R"({"fiscalised":false,"clock_set":false})");
  // Showing nothing here is what makes the clock warning below the first entry in the history.
  EXPECT_FALSE(FP().IsFiscalized());
  EXPECT_FALSE(FP().CheckDateTimeSet());
  EXPECT_EQ(Shown().History().at(0).text, "FP Date and Time has not been set!\n\nCall fiscal service!");
}

// Follows one receipt through the four known states: 1 before it, 3 when open and unpaid, 4 after
// 5.00 of 12.50, and 2 once 7.50 more has been paid and it is closed. The totals stay readable
// after closing, and only the day close brings back state 1, which is why IsReceiptIdle is still
// false in between.
TEST_F(PrinterWithSimulatorTest, ReceiptStatesThroughAReceipt) {
  EXPECT_EQ(FP().GetReceiptState(), 1);  // new printer: idle
  FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(0) + "2,12.50,Hleb");
  FP().OpenFiscalReceipt();
  FP().SellItem("S2");
  EXPECT_EQ(FP().GetReceiptState(), 3);  // open, nothing paid
  EXPECT_EQ(FP().ReceiptItems, 1);
  EXPECT_EQ(FP().ReceiptAmount.Format(2), "12.50");
  FP().Payment("P5.00");
  EXPECT_EQ(FP().GetReceiptState(), 4);  // open, partly paid
  EXPECT_EQ(FP().ReceiptPaid.Format(2), "5.00");
  FP().Payment("P7.50");
  FP().CloseFiscalReceipt();
  EXPECT_EQ(FP().GetReceiptState(), 2);  // closed since the last day close
  EXPECT_EQ(FP().ReceiptAmount.Format(2), "12.50");
  EXPECT_EQ(FP().ReceiptPaid.Format(2), "12.50");
  EXPECT_FALSE(FP().IsReceiptIdle());
  FP().CloseDay();
  EXPECT_TRUE(FP().IsReceiptIdle());
}

// Unplugging alone sets the display bit on a successful read; refusing command 62 then turns it
// into a failure. Both must give the same answer, and neither may reach the operator.
TEST_F(PrinterWithSimulatorTest, DisplayConnectionFromTheStatusBitEvenWhenTheClockReadFails) {
  EXPECT_TRUE(FP().IsDisplayConnected());
  printer_.Control(R"({"display":"unplugged"})");
  EXPECT_FALSE(FP().IsDisplayConnected());
  printer_.Control(R"({"refuse_command":62})");  // summary bit too: code 97
  EXPECT_FALSE(FP().IsDisplayConnected());
  // The reader swallows the failure, but the command record still holds its code for a caller who
  // wants to know.
  EXPECT_EQ(FP().CommandRecord.Error, 97);
  printer_.Control(R"({"display":"plugged"})");
  EXPECT_TRUE(FP().IsDisplayConnected());
  EXPECT_TRUE(Shown().History().empty());
}

}  // namespace
}  // namespace kalvento
