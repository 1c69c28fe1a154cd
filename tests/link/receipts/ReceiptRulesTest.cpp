// The receipt file's structure, keyword lines and line rules, as the answer
// of a receipt file shows them. Every refusal leaves the printer without an
// open receipt and the current tables empty.
#include <gtest/gtest.h>

#include "LinkRig.h"
#include "P00_msg.h"
#include "TempInstall.h"

namespace kalvento::testing {
namespace {

// Builds the text of a refusal tied to one line of the file: Rule(54, 3) is "Red 3 : " followed by
// message 54. Rows count from 1, and the default suits files whose first line is the bad one. A
// refusal of the file as a whole has no such prefix, so the structure tests take their text
// straight from Msg::Serbian.
std::string Rule(int message, int row = 1) { return "Red " + std::to_string(row) + " : " + Msg::Serbian(message); }

// GoogleTest builds this fixture anew for each test, so the tables and receipt numbers start
// afresh. Tests here rely on that when they select without a where clause or expect the second
// receipt to have bon_id 2. Cases looped over inside one test do share the rig.
class ReceiptRulesTest : public ::testing::Test {
 protected:
  ReceiptRulesTest() { rig_.Start(); }

  // Prints `lines` as the next receipt file and gives its answer: "ok:" or
  // "err:" and the text.
  std::string Print(const std::vector<FileLine>& lines) {
    // The counter gives each file a name of its own within the test, so an answer left by an
    // earlier file cannot be read as the answer to this one.
    const std::string name = "ABC_" + std::to_string(++files_);
    rig_.DropReceipt(name + ".mlx", lines);
    // The handler is called directly rather than through RunPass, so the requests a pass sends on
    // its own account do not mix with those of the receipt.
    rig_.Work().HandleReceiptFile(name + ".mlx");
    if (auto ok = rig_.Answer(name + ".ok")) return "ok:" + *ok;
    if (auto err = rig_.Answer(name + ".err")) return "err:" + *err;
    // Equal to no expected answer, so a file left without one fails the caller's comparison and
    // shows why.
    return "<no answer>";
  }

  // Holds after a printed receipt as well as after a refusal: in both cases the working tables
  // must be empty again before the next file comes.
  void ExpectNothingLeftOpen() {
    EXPECT_EQ(rig_.Scalar("select count(*) from curr_abc"), "0");
    EXPECT_EQ(rig_.Scalar("select count(*) from curr_sales"), "0");
    EXPECT_EQ(rig_.Scalar("select count(*) from curr_payments"), "0");
    // States 3 and 4 are those of an open receipt, with a line sold or a payment begun. Other
    // states are accepted, since the printer may or may not have closed a receipt before.
    EXPECT_EQ(rig_.FP().GetReceiptState() == 3 || rig_.FP().GetReceiptState() == 4, false);
  }

  LinkRig rig_;
  // Also advanced by the tests that write their own XML packets, which add a prefix such as ABC_x
  // to the number.
  int files_ = 0;
};

TEST_F(ReceiptRulesTest, LineRules) {
  struct Case {
    const char* name;
    FileLine line;
    std::string answer;
  };
  const std::string quantityForm = "err:" + Rule(55);
  // The fields of a line are article, tax group, name, price and quantity. A quantity must fit
  // five characters with the point counted: 12345 and 123.4 pass, 1234.5 does not. The "half" case
  // fixes the rounding: 2.35 x 0.5 = 1.175 becomes 1.18. In the amount cases price and quantity
  // are each valid alone, and the product decides: 990000 x 10 = 9900000.00 passes, while x 11 =
  // 10890000.00 is refused.
  const Case cases[] = {
      {"five digits", {"Q1", "0", "Kafa", "1.00", "12345"}, "ok:12345.00"},
      {"NNN.N", {"Q2", "0", "Caj", "10.00", "123.4"}, "ok:1234.00"},
      {"NN.NN", {"Q3", "0", "Secer", "10.00", "12.34"}, "ok:123.40"},
      {"N.NNN", {"Q4", "0", "So", "10.00", "1.234"}, "ok:12.34"},
      {"half", {"Q5", "0", "Biber", "2.35", "0.5"}, "ok:1.18"},
      {"trailing zeros are not counted", {"Q6", "0", "Ulje", "2.00", "2.500"}, "ok:5.00"},
      {"six digits", {"Q7", "0", "Brasno", "1.00", "123456"}, quantityForm},
      {"NNNN.N", {"Q8", "0", "Pirinac", "1.00", "1234.5"}, quantityForm},
      {"four decimals", {"Q9", "0", "Kakao", "1.00", "0.1234"}, quantityForm},
      {"zero quantity", {"Q10", "0", "Med", "1.00", "0"}, quantityForm},
      {"smallest price", {"C1", "0", "Bombona", "0.01", "1"}, "ok:0.01"},
      {"largest price", {"C2", "0", "Frizider", "990000", "1"}, "ok:990000.00"},
      {"price zero", {"C3", "0", "Poklon", "0", "1"}, "err:" + Rule(54)},
      {"price above the largest", {"C4", "0", "Auto", "990000.01", "1"}, "err:" + Rule(54)},
      {"largest amount", {"C5", "0", "Frizider XL", "990000", "10"}, "ok:9900000.00"},
      {"amount above the largest", {"C6", "0", "Frizider XXL", "990000", "11"}, "err:" + Rule(56)},
      {"tax group beyond the printer's groups",
       {"T1", "9", "Vino", "1.00", "1"},
       "err:Red 1 : Polje TAX_ID: poreska grupa 9 je van opsega"},
      {"tax group not a number", {"T2", "A", "Pivo", "1.00", "1"}, "err:Red 1 : Polje TAX_ID: 'A' nije ceo broj"},
      {"tax group not enabled", {"T3", "1", "Sok", "1.00", "1"}, "err:" + Rule(60)},
      {"tax group missing", {"T4", "", "Voda", "1.00", "1"}, "err:" + Rule(62)},
      {"article code blank", {"   ", "0", "Hleb", "1.00", "1"}, "err:" + Rule(62)},
      {"name of quotes and blanks only", {"N1", "0", "' \"  `", "1.00", "1"}, "err:" + Rule(62)},
  };
  // The cases run one after another on the same rig, so a refusal that left something behind would
  // also disturb the files after it. Each case has its own article code, which keeps an article
  // stored by one from affecting another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The end line is needed even for one sale; without it the answer would be the structure
    // refusal and the line rule would not show.
    EXPECT_EQ(Print({c.line, EndLine()}), c.answer);
    ExpectNothingLeftOpen();
  }
}

// Names the printer cannot hold, arriving as an XML data packet (a
// producer's own, not the link's): refused with the row and the article
// named, before anything is sent to the printer.
TEST_F(ReceiptRulesTest, ANameThePrinterCannotHoldIsRefusedBeforeThePrinterHearsOfIt) {
  struct Case {
    const char* name;
    std::string xmlName;  // as written in the packet's attribute
    std::string answer;
  };
  // The control characters are written as character references because an XML parser turns a
  // literal line break or tab in an attribute into a blank, and the name would then pass. For the
  // Cyrillic name the answer gives the first character that has no place in the code page: the
  // bytes D0 A5 are U+0425.
  const Case cases[] = {
      {"Cyrillic", "\xD0\xA5\xD0\xBB\xD0\xB5\xD0\xB1",  // Хлеб
       "err:Red 1 : Polje PLU_NAZIV artikla 501: znak U+0425 ne postoji u kodnoj strani stampaca (CP1250)"},
      {"CR LF inside", "Hleb&#13;&#10;beli",
       "err:Red 1 : Polje PLU_NAZIV artikla 501: naziv sadrzi kontrolni znak (npr. prelom reda ili tabulator)"},
      {"tab inside", "Hleb&#9;beli",
       "err:Red 1 : Polje PLU_NAZIV artikla 501: naziv sadrzi kontrolni znak (npr. prelom reda ili tabulator)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ABC_x" + std::to_string(++files_);
    const std::string packet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"ART_ID\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"TAX_ID\" fieldtype=\"string\" WIDTH=\"1\"/>"
        "<FIELD attrname=\"PLU_NAZIV\" fieldtype=\"string\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"CENA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"2\"/>"
        "<FIELD attrname=\"KOLICINA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"3\"/>"
        "</FIELDS><PARAMS LCID=\"0\"/></METADATA><ROWDATA>"
        "<ROW ART_ID=\"501\" TAX_ID=\"0\" PLU_NAZIV=\"" +
        c.xmlName +
        "\" CENA=\"45.00\" KOLICINA=\"1.000\"/>"
        "<ROW ART_ID=\"KRAJBONA\"/></ROWDATA></DATAPACKET>";
    TempInstall::WriteFile(rig_.InboundDir() + "/" + name + ".xml", packet);
    // Taken anew for each case, so the check below looks just at the requests of this pass.
    const std::size_t before = rig_.Requests().size();
    ASSERT_EQ(rig_.RunPass(), std::nullopt);
    // An assertion rather than an expectation, because the next line dereferences the answer.
    ASSERT_TRUE(rig_.Answer(name + ".err").has_value()) << "answered";
    EXPECT_EQ("err:" + *rig_.Answer(name + ".err"), c.answer);
    for (std::size_t i = before; i < rig_.Requests().size(); ++i) {
      const int command = rig_.Requests()[i].at("cmd").get<int>();
      // 107 programs an article, 48 opens a fiscal receipt and 52 sells a line. Other commands are
      // let through, since a pass also sends requests of its own.
      EXPECT_TRUE(command != 107 && command != 48 && command != 52) << "sent " << command;
    }
    // The refused article must not be recorded either: the printer was never given it.
    EXPECT_EQ(rig_.Scalar("select count(*) from arts"), "0");
    ExpectNothingLeftOpen();
  }
}

// A value curr_abc could not hold as the file gives it is the file's own
// verdict, told before the printer hears anything of the file (its lines are
// loaded while the first display clear is on the line, only once the file
// has passed).
TEST_F(ReceiptRulesTest, AValueTheLinesCannotHoldIsAnsweredBeforeAnyCommand) {
  struct Case {
    const char* name;
    const char* price;
    const char* quantity;
    std::string answer;
  };
  // The first row of the packet is valid and the second carries the bad value, so the answer must
  // name row 2, and the good row before it must not have caused any command.
  const Case cases[] = {
      {"price with three decimals", "45.001", "1.000", "err:" + Rule(54, 2)},
      {"quantity with four decimals", "45.00", "1.0001", "err:" + Rule(55, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ABC_v" + std::to_string(++files_);
    // Both numeric fields are declared with four decimals, so 45.001 and 1.0001 are proper values
    // of the packet and it is the line rules that refuse them.
    const std::string packet =
        std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
            "<METADATA><FIELDS><FIELD attrname=\"ART_ID\" fieldtype=\"string\" WIDTH=\"20\"/>"
            "<FIELD attrname=\"TAX_ID\" fieldtype=\"string\" WIDTH=\"1\"/>"
            "<FIELD attrname=\"PLU_NAZIV\" fieldtype=\"string\" WIDTH=\"40\"/>"
            "<FIELD attrname=\"CENA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"4\"/>"
            "<FIELD attrname=\"KOLICINA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"4\"/>"
            "</FIELDS><PARAMS LCID=\"0\"/></METADATA><ROWDATA>"
            "<ROW ART_ID=\"501\" TAX_ID=\"0\" PLU_NAZIV=\"Hleb\" CENA=\"45.00\" KOLICINA=\"1.000\"/>"
            "<ROW ART_ID=\"502\" TAX_ID=\"0\" PLU_NAZIV=\"Mleko\" CENA=\"") +
        c.price + "\" KOLICINA=\"" + c.quantity + "\"/><ROW ART_ID=\"KRAJBONA\"/></ROWDATA></DATAPACKET>";
    TempInstall::WriteFile(rig_.InboundDir() + "/" + name + ".xml", packet);
    const std::size_t before = rig_.Requests().size();
    ASSERT_EQ(rig_.RunPass(), std::nullopt);
    ASSERT_TRUE(rig_.Answer(name + ".err").has_value()) << "answered";
    EXPECT_EQ("err:" + *rig_.Answer(name + ".err"), c.answer);
    for (std::size_t i = before; i < rig_.Requests().size(); ++i) {
      // The pass's own fiscalisation check after the file is all.
      EXPECT_EQ(rig_.Requests()[i].at("cmd").get<int>(), 90) << "sent for the file";
    }
    ExpectNothingLeftOpen();
  }
}

TEST_F(ReceiptRulesTest, ThirdLineWithPriceZeroIsNamedByItsRow) {
  // Two valid lines come first, so this shows both that the row is counted correctly and that
  // nothing of the earlier lines stays behind.
  EXPECT_EQ(Print({{"A1", "0", "Hleb", "45.00", "1"},
                   {"A2", "0", "Mleko", "80.00", "1"},
                   {"A3", "0", "Jaja", "0", "1"},
                   EndLine()}),
            "err:" + Rule(54, 3));
  ExpectNothingLeftOpen();
}

TEST_F(ReceiptRulesTest, CancellingLinePassesTheRules) {
  // A negative quantity is allowed where zero is not: 150.00 x 2 - 150.00 x 2 = 0.00, and the
  // receipt is still answered as printed.
  EXPECT_EQ(Print({{"S1", "0", "Kafa", "150.00", "2"}, {"S1", "0", "Kafa", "150.00", "-2"}, EndLine()}), "ok:0.00");
}

// The printer sells an article at the one price it holds for it: a file
// that names one article at two prices is refused before any fiscal receipt
// opens, by the row of the second price. Two lines at one price, and a
// cancelling line at the sale's price, pass.
TEST_F(ReceiptRulesTest, OneArticleAtTwoPricesIsRefusedByTheRowOfTheSecond) {
  const std::string twice = "err:Red 3 : Artikal 1001 je vec na racunu po ceni 45.00, ne moze i po ceni 50.00";
  EXPECT_EQ(Print({{"1001", "0", "Hleb", "45.00", "1"},
                   {"1002", "0", "Mleko", "80.00", "1"},
                   {"1001", "0", "Hleb", "50.00", "1"},
                   EndLine()}),
            twice);
  ExpectNothingLeftOpen();
  EXPECT_TRUE(rig_.Printer().Printed("fiscal_receipt").empty());
  EXPECT_EQ(Print({{"1001", "0", "Hleb", "45.00", "1"}, {"1001", "0", "Hleb", "45.00", "1"}, EndLine()}), "ok:90.00");
  EXPECT_EQ(Print({{"1001", "0", "Hleb", "45.00", "1"}, {"1001", "0", "Hleb", "45.00", "-1"}, EndLine()}), "ok:0.00");
  // The printer's list covers the whole test, so the two receipts are the two accepted files and
  // the refused one added none.
  EXPECT_EQ(rig_.Printer().Printed("fiscal_receipt").size(), 2u);
}

TEST_F(ReceiptRulesTest, NameIsProgrammedWithoutQuotesAndWithSingleBlanks) {
  const std::size_t before = rig_.Requests().size();
  // The quotes go, the three blanks inside become one and those at the ends are dropped, leaving
  // Hleb Beli.
  EXPECT_EQ(Print({{"N2", "0", " \"Hleb   'Beli'\"  ", "45.00", "1"}, EndLine()}), "ok:45.00");
  std::vector<std::string> programmed;
  const auto requests = rig_.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    if (requests[i].at("cmd") == 107) programmed.push_back(requests[i].at("data").get<std::string>());
  }
  // One article must be programmed exactly once; the assertion also guards the access to the first
  // element below.
  ASSERT_EQ(programmed.size(), 1u);
  EXPECT_TRUE(programmed[0].ends_with(",45.00,Hleb Beli")) << programmed[0];
  // The stored name must be the cleaned one the printer received, not the text of the file.
  EXPECT_EQ(rig_.Scalar("select plu_naziv from arts where art_id = 'N2'"), "Hleb Beli");
}

TEST_F(ReceiptRulesTest, Structure) {
  // With a price of 1.00 and a quantity of 1, the total in the answer equals the number of lines
  // sold.
  const FileLine sale{"S1", "0", "Kafa", "1.00", "1"};
  const std::string structure = "err:" + Msg::Serbian(53);

  // The limit is 250 sale lines, and the end line does not count towards it: 251 lines in the file
  // pass here, 252 do not below.
  std::vector<FileLine> most(250, sale);
  most.push_back(EndLine());
  EXPECT_EQ(Print(most), "ok:250.00");

  std::vector<FileLine> tooMany(251, sale);
  tooMany.push_back(EndLine());
  EXPECT_EQ(Print(tooMany), structure);
  ExpectNothingLeftOpen();

  // An end line with no sale before it and a file with no end line are both structure errors; the
  // lower-case end line after them is accepted.
  EXPECT_EQ(Print({EndLine(), sale}), structure);
  EXPECT_EQ(Print({sale, sale}), structure);
  EXPECT_EQ(Print({sale, {"krajbona", "", "", "", ""}}), "ok:1.00");
  ExpectNothingLeftOpen();
}

// Blanks around the end line and the keywords: the structure check, the
// line walk and the keyword lines all read them alike.
TEST_F(ReceiptRulesTest, BlanksAroundTheEndLineAndTheKeywordsDoNotCount) {
  const FileLine sale{"B1", "0", "Kafa", "100.00", "1"};
  struct Case {
    const char* endLine;
    const char* payKeyword;
  };
  const Case cases[] = {{"KRAJBONA ", "PAY_1 "}, {" krajbona", " pay_1"}, {"KrajBona\t", "PAY_1\t"}};
  int bon = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.endLine + "'");
    EXPECT_EQ(Print({sale, {c.endLine, "", "", "", ""}, {c.payKeyword, "", "", "30.00", ""}}), "ok:100.00");
    // Every file in the loop is printed, so the receipt number simply advances by one per case,
    // from 1.
    const SqlParams receipt{++bon};
    EXPECT_EQ(rig_.Scalar("select count(*) from sales where bon_id = ?", receipt), "1");
    // The amount of PAY_1 is stored in pay_3, and pay_1 takes the rest: 100.00 - 30.00 = 70.00. A
    // keyword not recognised because of its blank would give 0.00/100.00 instead.
    EXPECT_EQ(rig_.Scalar("select pay_3 || '/' || pay_1 from payments where bon_id = ?", receipt), "30.00/70.00");
    ExpectNothingLeftOpen();
  }
}

TEST_F(ReceiptRulesTest, UnreadableFileIsAnsweredAndRemoved) {
  TempInstall::WriteFile(rig_.InboundDir() + "/ABC_7.mlx", "<DATAPACKET Version=\"2.0\"><METADATA>");
  const std::size_t before = rig_.Requests().size();
  rig_.Work().HandleReceiptFile("ABC_7.mlx");
  EXPECT_TRUE(rig_.Answer("ABC_7.err").has_value());
  EXPECT_FALSE(std::filesystem::exists(rig_.InboundDir() + "/ABC_7.mlx"));
  // The count can be compared exactly because no pass was run: the file must fail while being
  // read, before any request.
  EXPECT_EQ(rig_.Requests().size(), before);
  ExpectNothingLeftOpen();
}

TEST_F(ReceiptRulesTest, KeywordLinesCountOnlyInTheirOrder) {
  // USR_ID before PAY_1: the cashier is taken, the payment is not.
  EXPECT_EQ(Print({{"K1", "0", "Kafa", "100.00", "1"},
                   EndLine(),
                   {"USR_ID", "", "Ana12345", "", ""},
                   {"PAY_1", "", "", "30.00", ""}}),
            "ok:100.00");
  // The cashier's id is stored cut to its first four characters.
  EXPECT_EQ(rig_.Scalar("select usr_id from sales"), "Ana1");
  // The payment line out of order is passed over without an error, so the whole 100.00 stays in
  // pay_1.
  EXPECT_EQ(rig_.Scalar("select pay_1 || '/' || pay_3 from payments"), "100.00/0.00");

  // All of them in order; CMD159 becomes header line 9, USR_NAME the cashier.
  const std::size_t before = rig_.Requests().size();
  EXPECT_EQ(Print({{"K1", "0", "Kafa", "100.00", "1"},
                   EndLine(),
                   {"pay_1", "", "", "10.00", ""},
                   {"PAY_2", "", "", "20.00", ""},
                   {"PAY_3", "", "", "30.00", ""},
                   {"USR_ID", "", "Bo", "", ""},
                   {"USR_NAME", "", "Bojana", "", ""},
                   {"CMD159", "", "Hvala na poseti", "", ""},
                   {"CARD_ID", "", "123456789012345678901234", "", ""}}),
            "ok:100.00");
  const auto requests = rig_.Requests();
  EXPECT_EQ(requests[before + 2].at("data").get<std::string>(), "1,4719,Bojana");
  EXPECT_EQ(requests[before + 3].at("data").get<std::string>(), "9Hvala na poseti");
  // pay_1 is what the other two leave, 100.00 - 10.00 - 20.00 = 70.00, although the PAY_3 line
  // says 30.00.
  EXPECT_EQ(rig_.Scalar("select pay_3 || '/' || pay_2 || '/' || pay_1 from payments where bon_id = 2"),
            "10.00/20.00/70.00");
  // The 24 characters given are cut to the first 20.
  EXPECT_EQ(rig_.Scalar("select card_id from payments where bon_id = 2"), "12345678901234567890");
  // The table keeps the USR_ID value even though the printer was given the USR_NAME one.
  EXPECT_EQ(rig_.Scalar("select usr_id from payments where bon_id = 2"), "Bo");
}

}  // namespace
}  // namespace kalvento::testing
