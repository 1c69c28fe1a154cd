// Every plain operation of the printer object: the command and data it sends
// and the title of its failure.
#include <gtest/gtest.h>

#include <functional>

#include "PrinterFixture.h"

namespace kalvento {
namespace {

using testing::kRefused;

// Two rows below carry this text in their titles, those that send the operator password: commands
// 48 and 102.
constexpr const char* kPasswordHint =
    "\n\nVerovatno u stampacu sifra kasira NIJE '4719'!\n\nPozovite servisera da uradi reset i vrati sifru na "
    "'4719'!\n";

// One row of the table: a call with fixed arguments and what it must put on the line. The call is
// run twice, so it must not depend on being the first.
struct Operation {
  const char* name;
  // The printer object is passed in at the time of the call, because the table is built before any
  // test has a link.
  std::function<void(TFormFP&)> run;
  int command;
  // The bytes as sent, so letters outside ASCII appear in their single-byte form, not in UTF-8.
  std::string data;
  // Only the part of the failure text that belongs to the operation; the error and status lines
  // are the same for all rows and are added in the test.
  std::string title;
};

// The command number alone doesn't identify a row. Sale and storno share 52, day close and X
// report share 69, and article programming and article info share 107, so the title is what tells
// them apart in a failure. The X report even puts its argument in the title. The non-fiscal line
// is padded to 30 characters: 4 for "Kafa", 20 spaces and 6 for the price.
const Operation kOperations[] = {
    {"OpenFiscalReceipt", [](TFormFP& fp) { fp.OpenFiscalReceipt(); }, 48, "1;4719,1",
     std::string("Komanda 48 - Otvaranje racuna") + kPasswordHint},
    {"SellItem", [](TFormFP& fp) { fp.SellItem("S12*1.500"); }, 52, "S12*1.500", "Komanda 52 - Prodaja artikla"},
    {"StornoItem", [](TFormFP& fp) { fp.StornoItem("S-12*1.500"); }, 52, "S-12*1.500", "Komanda 52 - Storno"},
    {"Payment", [](TFormFP& fp) { fp.Payment("P12.50"); }, 53, "P12.50", "Komanda 53 - Placanje"},
    {"CloseFiscalReceipt", [](TFormFP& fp) { fp.CloseFiscalReceipt(); }, 56, "", "Komanda 56 - Zatvaranje racuna"},
    {"ClearDisplay", [](TFormFP& fp) { fp.ClearDisplay(); }, 33, "", "Komanda 33 - Brisanje displeja"},
    {"DisplayUpperLine", [](TFormFP& fp) { fp.DisplayUpperLine("Dobar dan"); }, 47, "Dobar dan",
     "Komanda 47 - Display gore"},
    {"DisplayLowerLine", [](TFormFP& fp) { fp.DisplayLowerLine("Hvala, doviđenja"); }, 35,
     "Hvala, dovi\xF0"
     "enja",
     "Komanda 35 - Display dole"},
    {"OpenNonFiscalReceipt", [](TFormFP& fp) { fp.OpenNonFiscalReceipt(); }, 38, "",
     "Komanda 38 - Otvaranje nefiskalnog racuna"},
    {"PrintNonFiscalLine", [](TFormFP& fp) { fp.PrintNonFiscalLine("Kafa", "120.00"); }, 42,
     "Kafa" + std::string(20, ' ') + "120.00", "Komanda 42 - Stampa nefiskalnog teksta"},
    {"CloseNonFiscalReceipt", [](TFormFP& fp) { fp.CloseNonFiscalReceipt(); }, 39, "",
     "Komanda 39 - Zatvaranje nefiskalnog racuna"},
    {"SetHeaderLine", [](TFormFP& fp) { fp.SetHeaderLine(9, "Kasir: Žika"); }, 43, "9Kasir: \x8Eika",
     "Komanda 43 - Podesavanje zaglavlja"},
    {"SetOperatorName", [](TFormFP& fp) { fp.SetOperatorName("Marko Markovic"); }, 102, "1,4719,Marko Markovic",
     std::string("Komanda 102 - Promena imena kasira") + kPasswordHint},
    {"OpenDrawer", [](TFormFP& fp) { fp.OpenDrawer("100"); }, 106, "100", "Komanda 106 - Otvaranje fioke"},
    {"Deposit", [](TFormFP& fp) { fp.Deposit("-50.00"); }, 70, "-50.00", "Komanda 70 - Depozit"},
    {"ShiftClock", [](TFormFP& fp) { fp.ShiftClock("1"); }, 60, "1", "Komanda 60 - Pomeranje vremena za 1 sat"},
    {"Beep", [](TFormFP& fp) { fp.Beep(); }, 80, "", "Komanda 80 - Zvucni signal"},
    {"CloseDay", [](TFormFP& fp) { fp.CloseDay(); }, 69, "0A", "Komanda 69 - Zatvaranje dana neuspesno"},
    {"PrintXReport", [](TFormFP& fp) { fp.PrintXReport("2N"); }, 69, "2N", "Komanda 69 - Stampa preseka stanja 2N"},
    {"PrintTaxReport", [](TFormFP& fp) { fp.PrintTaxReport("010309", "310309"); }, 50, "010309,310309",
     "Komanda 50 - Izvestaj porezi u periodu"},
    {"PrintPeriodicReport", [](TFormFP& fp) { fp.PrintPeriodicReport("010309", "310309"); }, 79, "010309,310309",
     "Komanda 79 - Periodican izvestaj"},
    {"PrintArticlesSold", [](TFormFP& fp) { fp.PrintArticlesSold('0'); }, 111, "0",
     "Komanda 111 - Artikli prodati u danu"},
    {"ProgramArticle",
     [](TFormFP& fp) {
       // The argument already holds a raw tax group byte and must go out untouched, unlike the
       // display text above, where the UTF-8 đ becomes \xF0. The literal is split after \xC0 so
       // that the digits 12 aren't taken into the escape.
       fp.ProgramArticle(
           "P\xC0"
           "12,45.00,Hleb");
     },
     107,
     "P\xC0"
     "12,45.00,Hleb",
     "Komanda 107 - Dupli naziv"},
    {"ReadArticleInfo", [](TFormFP& fp) { fp.ReadArticleInfo(); }, 107, "I", "Komanda 107I"},
    {"ReadStatus", [](TFormFP& fp) { fp.ReadStatus(); }, 74, "W", "Komanda 74"},
    {"ReadClock", [](TFormFP& fp) { fp.ReadClock(); }, 62, "", "Komanda 62"},
    {"ReadDiagnostics", [](TFormFP& fp) { fp.ReadDiagnostics(); }, 90, "1", "Komanda 90"},
    {"ReadTaxNumber", [](TFormFP& fp) { fp.ReadTaxNumber(); }, 99, "", "Komanda 99"},
    {"ReadTaxSettings", [](TFormFP& fp) { fp.ReadTaxSettings(); }, 83, "", "Komanda 83"},
    {"ReadReceiptStatus", [](TFormFP& fp) { fp.ReadReceiptStatus(); }, 76, "T", "Komanda 76"},
    {"ReadReceiptInfo", [](TFormFP& fp) { fp.ReadReceiptInfo(); }, 103, "", "Komanda 103"},
};

// One link serves the whole table, so sequence numbers run on from row to row: 31 rows of two
// commands use 0x20 to 0x5D. The fixture's counter only adds one and doesn't return to its first
// value.
class PrinterOperationsTest : public testing::PrinterFixture {};

// Each row is run once with an idle answer and once with a refusal, which checks the request and
// the failure title together. The first run stands outside the try block, since an exception there
// is a fault of its own.
TEST_F(PrinterOperationsTest, EachSendsItsCommandAndDataAndNamesItInItsFailure) {
  for (const Operation& operation : kOperations) {
    Script({Reply(operation.command), Reply(operation.command, "", kRefused)});
    const std::size_t before = Requests().size();

    operation.run(FP());
    try {
      operation.run(FP());
      // Unlike FAIL(), this doesn't leave the test, so one faulty row doesn't hide the rows after
      // it.
      ADD_FAILURE() << operation.name << ": a refusal must throw";
    } catch (const FPCommandError& failure) {
      EXPECT_EQ(std::string(failure.what()), operation.title + "\nGreska 100!\n\nStatus: 220000000000")
          << operation.name;
    }

    const auto requests = Requests();
    // Asserted, not just expected, because the next lines index into the list. Exactly two new
    // requests also means that a refused command isn't sent again.
    ASSERT_EQ(requests.size(), before + 2) << operation.name;
    EXPECT_EQ(requests[before].command, operation.command) << operation.name;
    EXPECT_EQ(requests[before].data, operation.data) << operation.name;
    // Read after the refused run: a failure must not clear the record of what was last sent.
    EXPECT_EQ(FP().LastNumber, operation.command) << operation.name;
    EXPECT_EQ(FP().LastData, operation.data) << operation.name;
  }
  // Plain operations report by exception alone, and this includes the Read calls. Showing
  // something to the operator is left to the checks and readers built on them.
  EXPECT_TRUE(Shown().History().empty());
  EXPECT_FALSE(context_->Terminate().Requested());
}

}  // namespace
}  // namespace kalvento
