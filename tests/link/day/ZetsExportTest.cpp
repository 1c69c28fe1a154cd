// The export files: names, contents read back in each format, the sequence
// counter, the period operations and the XML intermediate's fate.
#include <gtest/gtest.h>

#include "DataPacket.h"
#include "LinkError.h"
#include "ZetsFixture.h"

namespace kalvento {
namespace {

using testing::Payment;
using testing::Sale;

// The same instant the fixture's fixed clock shows, in the text form the tests pass to the export.
// Seeded rows of day 000007 carry it as dtm_zet, and the day row as dtm_tran, so the three must
// stay identical.
constexpr const char* kClosed = "2009-03-14 21:30:05";
constexpr const char* kDayBefore = "2009-03-13 21:00:00";

// GoogleTest builds a new fixture object for each test, so a test that needs archived days has to
// seed them itself, before it exports.
class ZetsExportTest : public testing::ZetsFixture {
 protected:
  // Day 000006 closed the day before, day 000007 closed at kClosed, day
  // 000008 open. Day 000007: receipt 41 (two lines, cash), receipt 42 (a
  // cancelled line and a half loaf, card), receipt 43 cancelled whole.
  void SeedTwoClosedDays() {
    // Day 000006 exists to catch leaks: if the export of 000007 took in other days, article 050
    // and receipt 40 would turn up in its files. Its payment has no card, which the card file test
    // relies on.
    InsertClosedDay("000006", kDayBefore);
    Insert(Sale{.zetId = "000006", .dtmZet = kDayBefore, .bonId = 40, .artId = "050", .naziv = "Kifla"});
    Insert(Payment{.zetId = "000006", .dtmZet = kDayBefore, .bonId = 40});

    // The figures agree with the rows below: receipts 41 and 42 give 12.50 + 5.00 = 17.50, and
    // three of the four sale lines are not cancelled. db_pay1 is 12.50 because 13.00 was handed
    // over and 0.50 returned. Columns left out here, such as db_pay6, are later expected to read
    // back as empty.
    Exec(
        "insert into zets (zet_id, trm_id, dtm_tran, end_bon_id, br_bonova, br_stavki, fp_iznos, db_kusur,"
        " db_pay1, db_pay3, fp_vat0) values ('000007', '003', ?, 43, 3, 3, 17.50, 0.50, 12.50, 5.00, 17.50)",
        {kClosed});
    // 2.000 x 1.25 = 2.50, and the default line of article 100 adds 10.00, which makes the 12.50
    // of receipt 41's payment. Article 300 goes in before 100 so that insertion order cannot pass
    // for article order.
    Insert(Sale{.zetId = "000007",
                .dtmZet = kClosed,
                .bonId = 41,
                .artId = "300",
                .naziv = "Mleko 3,2%",
                .kolicina = "2.000",
                .cena = "1.25",
                .iznos = "2.50"});
    Insert(Sale{.zetId = "000007", .dtmZet = kClosed, .bonId = 41, .artId = "100"});
    // The cancelled article 200 belongs to the same receipt as the valid article 150, so exports
    // have to drop single lines and not whole receipts.
    Insert(Sale{.zetId = "000007", .dtmZet = kClosed, .bonId = 42, .artId = "200", .naziv = "Jaja", .storno = "D"});
    Insert(
        Sale{.zetId = "000007", .dtmZet = kClosed, .bonId = 42, .artId = "150", .kolicina = "0.500", .iznos = "5.00"});
    Insert(Payment{.zetId = "000007",
                   .dtmZet = kClosed,
                   .bonId = 41,
                   .iznos = "12.50",
                   .kusur = "0.50",
                   .pay = {"13.00", "0.00", "0.00", "0.00", "0.00", "0.00"}});
    Insert(Payment{.zetId = "000007",
                   .dtmZet = kClosed,
                   .bonId = 42,
                   .iznos = "5.00",
                   .pay = {"0.00", "0.00", "5.00", "0.00", "0.00", "0.00"},
                   .cardId = "4111"});
    // Receipt 43 has a payment record but no sale line, so it can show up in the payments file and
    // leaves the sales file unchanged.
    Insert(Payment{.zetId = "000007",
                   .dtmZet = kClosed,
                   .bonId = 43,
                   .iznos = "0.00",
                   .pay = {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
                   .storno = "D"});
    // No insert above writes a row for 000008, yet the card file test later updates that row in
    // zets, so this open day is part of the seed's result and not just a check.
    EXPECT_EQ(Zets().GetOpenZetId(), "000008");
  }

  // Stores the last number taken, not the next one: after SetSeqOut(16) an export names its files
  // with 17. The statement also creates the row, which a clean database does not have yet.
  void SetSeqOut(int value) {
    Exec("update or insert into vle (vle_key, vle_value) values ('SEQ_OUT', ?) matching (vle_key)",
         {std::to_string(value)});
  }
};

// --- Names -----------------------------------------------------------------

TEST_F(ZetsExportTest, DayFileNamesForTerminal003Sequence17) {
  SeedTwoClosedDays();
  struct Case {
    const char* type;
    const char* longName;
    std::vector<std::string> files;
  };
  // Names are listed in sorted order because AnswerFiles sorts them. Terminal 003 and sequence 17
  // are joined without a separator into 00317, except in the card file, which has 003_17. Long
  // names add the closing date to every STD file; under MRS only the card file changes, since the
  // other two names carry the date anyway.
  const std::vector<Case> cases = {
      {"STD", "N", {"CC003_17.xml", "ZA00317.txt", "ZB00317.txt", "ZC00317.txt"}},
      {"STD",
       "D",
       {"CC003_17_2009-03-14.xml", "ZA00317_2009-03-14.txt", "ZB00317_2009-03-14.txt", "ZC00317_2009-03-14.txt"}},
      {"MRS", "N", {"CC003_17.xml", "EX2009-03-14_901_ZA_00317.txt", "ZZ2009-03-14_901_ZZ_00317.txt"}},
      {"MRS", "D", {"CC003_17_2009-03-14.xml", "EX2009-03-14_901_ZA_00317.txt", "ZZ2009-03-14_901_ZZ_00317.txt"}},
  };
  // The card file is expected as .xml in all four cases although the format is TXT. It appears
  // because ExportCC is on and the last closed day, 000007, has a card payment on receipt 42.
  Set("Osnovno", "ExportFormat", "TXT");
  Set("Tesorina", "ExportCC", "D");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " long names " + c.longName);
    ClearAnswers();
    // Each export takes a number, so the counter goes back to 16 before each case; otherwise the
    // second case would produce 18.
    SetSeqOut(16);
    Set("Osnovno", "ExportType", c.type);
    Set("Osnovno", "ExportLongName", c.longName);
    Zets().ExportZetAnalytics(kClosed);
    EXPECT_EQ(AnswerFiles(), c.files);
  }
}

TEST_F(ZetsExportTest, SequenceCountsFromOneAndIsTakenEvenWithoutFiles) {
  EXPECT_EQ(Zets().NextSeqOut(), 1);
  EXPECT_EQ(Zets().NextSeqOut(), 2);
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'SEQ_OUT'"), "2");
  SetSeqOut(0);
  // 'x1' is not a number, so the next call starts again from 0 and returns 1 instead of failing.
  Exec("update vle set vle_value = 'x1' where vle_key = 'SEQ_OUT'");
  EXPECT_EQ(Zets().NextSeqOut(), 1) << "an unreadable counter counts from 0";

  // A day that does not exist: empty files under the next number.
  Set("Osnovno", "ExportFormat", "XML");
  // The counter stands at 1 after the call above, so this export takes 2 and the names end in 003
  // followed by 2. The NextSeqOut below returning 3 proves that the number was stored although no
  // row was found.
  Zets().ExportZetAnalytics("2001-01-01 00:00:00");
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZA0032.xml", "ZB0032.xml", "ZC0032.xml"}));
  EXPECT_EQ(DataPacket::LoadFile(Answer("ZA0032.xml")).RowCount(), 0u);
  EXPECT_EQ(Zets().NextSeqOut(), 3);
}

// --- Contents, read back ---------------------------------------------------

TEST_F(ZetsExportTest, DaySalesAsCsvWithQuotedValuesAndEmptyLastColumn) {
  SeedTwoClosedDays();
  Set("Osnovno", "ExportFormat", "CSV");
  Zets().ExportZetAnalytics(kClosed);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZA0031.csv", "ZB0031.csv", "ZC0031.csv"}))
      << "the XML intermediates are removed";

  const auto lines = CrLfLines(Answer("ZA0031.csv"));
  ASSERT_EQ(lines.size(), 3u) << "cancelled lines and other days stay out";
  // The line ends in a comma because fp_command is null and comes last. The name is quoted for its
  // comma and blank and the two times hold a blank, while plain values such as Ana stay bare.
  EXPECT_EQ(lines[2],
            "000007,003,\"2009-03-14 10:00:00:000\",\"2009-03-14 21:30:05\",41,Ana,300,0,\"Mleko 3,2%\","
            "2.000,1.25,2.50,0.00,N,");
  std::vector<std::string> articles;
  for (const auto& line : lines) {
    const auto values = CsvValues(line);
    // The count is asserted before values are picked by position, so a short line ends the test
    // instead of being read past its end. The empty last column counts too: CsvValues adds a value
    // after the final comma.
    ASSERT_EQ(values.size(), 15u) << line;
    articles.push_back(values[6]);
  }
  EXPECT_EQ(articles, (std::vector<std::string>{"100", "150", "300"})) << "ordered by article";

  // Unlike sales, payments keep cancelled records, so receipt 43 is the third line. Positions
  // follow the column order of the fixture's insert: 4 is the receipt number, 14 the card, 17 the
  // cancelled mark.
  const auto payments = CrLfLines(Answer("ZB0031.csv"));
  ASSERT_EQ(payments.size(), 3u) << "cancelled receipts included";
  for (const auto& line : payments) {
    const auto values = CsvValues(line);
    ASSERT_EQ(values.size(), 18u) << line;
    if (values[4] == "42") {
      EXPECT_EQ(values[14], "4111");
    }
    if (values[4] == "43") {
      EXPECT_EQ(values[17], "D");
    }
  }
  const auto day = CrLfLines(Answer("ZC0031.csv"));
  ASSERT_EQ(day.size(), 1u);
  // CsvValues strips the quotes, so the closing time compares directly with kClosed. db_pay1 to
  // db_pay6 take positions 8 to 13, which puts the unwritten db_pay6 at 13.
  const auto values = CsvValues(day[0]);
  ASSERT_EQ(values.size(), 23u);
  EXPECT_EQ(values[0], "000007");
  EXPECT_EQ(values[2], kClosed);
  EXPECT_EQ(values[3], "43");
  EXPECT_EQ(values[6], "17.50");
  EXPECT_EQ(values[13], "") << "db_pay6 never written here: empty";
}

TEST_F(ZetsExportTest, DaySalesAsFixedWidthText) {
  SeedTwoClosedDays();
  Set("Osnovno", "ExportFormat", "TXT");
  Zets().ExportZetAnalytics(kClosed);
  // Column widths of sales: texts by their declared length, receipt number
  // in 18, money and quantities in 15.
  const std::vector<std::size_t> widths = {12, 20, 23, 23, 18, 20, 20, 1, 40, 15, 15, 15, 15, 1, 60};
  // The widths add up to 298, and each line must have exactly that length: there are no
  // separators, so one wrong width would shift all the columns after it.
  std::size_t total = 0;
  for (std::size_t w : widths) total += w;
  const auto lines = CrLfLines(Answer("ZA0031.txt"));
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), total);
  std::vector<std::string> cells;
  std::size_t at = 0;
  // Cuts the last line, article 300, into its columns. Texts are filled with blanks on the right
  // and numbers on the left: 41 in a width of 18 has 16 blanks before it, 2.50 in 15 has 11.
  for (std::size_t w : widths) {
    cells.push_back(lines[2].substr(at, w));
    at += w;
  }
  EXPECT_EQ(cells[0], "000007      ");
  EXPECT_EQ(cells[4], std::string(16, ' ') + "41");
  EXPECT_EQ(cells[8], "Mleko 3,2%" + std::string(30, ' '));
  EXPECT_EQ(cells[9], std::string(10, ' ') + "2.000");
  EXPECT_EQ(cells[11], std::string(11, ' ') + "2.50");
  EXPECT_EQ(cells[13], "N");
  EXPECT_EQ(cells[14], std::string(60, ' '));

  // Whole numbers of the day row in ten characters.
  const auto day = CrLfLines(Answer("ZC0031.txt"));
  ASSERT_EQ(day.size(), 1u);
  // The offset 12 + 20 + 23 + 18 = 73 skips the day number, terminal, closing time and last
  // receipt number. The next twenty characters are the receipt and line counts, both 3, each
  // right-aligned in ten.
  EXPECT_EQ(day[0].substr(12 + 20 + 23 + 18, 20), std::string(9, ' ') + "3" + std::string(9, ' ') + "3");
}

TEST_F(ZetsExportTest, DaySalesAsDbfReadByAnIndependentReader) {
  SeedTwoClosedDays();
  Set("Osnovno", "ExportFormat", "DBF");
  Zets().ExportZetAnalytics(kClosed);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZA0031.dbf", "ZB0031.dbf", "ZC0031.dbf"}));
  // The first entry is the field list that the Python script prints, so three sale lines give four
  // entries and records[3] is article 300. Python prints the numbers as floats, hence 2.5 for 2.50
  // and 2.0 for 2.000; the null fp_command reads as an empty text after the last bar.
  const auto records = DbfRecords(Answer("ZA0031.dbf"));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0],
            "ZET_ID:C12.0|TRM_ID:C20.0|DTM_TRAN:C23.0|DTM_ZET:C23.0|BON_ID:N18.0|USR_ID:C20.0|ART_ID:C20.0|"
            "TAX_ID:C1.0|PLU_NAZIV:C40.0|KOLICINA:N15.3|CENA:N15.2|IZNOS:N15.2|PRC_POPUST:N15.2|IND_STORNO:C1.0|"
            "FP_COMMAND:C60.0");
  EXPECT_EQ(records[3],
            "000007|003|2009-03-14 10:00:00:000|2009-03-14 21:30:05|41|Ana|300|0|Mleko 3,2%|2.0|1.25|"
            "2.5|0.0|N|");
}

TEST_F(ZetsExportTest, DayFilesAsXmlCarryFirebirdNamesAndTypes) {
  SeedTwoClosedDays();
  // The format is written in lower case here and in upper case in the other tests; both must give
  // the same file names.
  Set("Osnovno", "ExportFormat", "xml");
  Zets().ExportZetAnalytics(kClosed);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZA0031.xml", "ZB0031.xml", "ZC0031.xml"}));
  const DataPacket day = DataPacket::LoadFile(Answer("ZC0031.xml"));
  ASSERT_EQ(day.RowCount(), 1u);
  const auto field = [&day](const char* name) { return day.Fields().at(*day.FieldIndex(name)); };
  EXPECT_EQ(day.Fields().front().name, "ZET_ID");
  EXPECT_EQ(field("BR_BONOVA").type, FieldType::Int32);
  EXPECT_EQ(field("FP_IZNOS"), (Field{"FP_IZNOS", FieldType::FixedFmt, 15, 2, false}));
  // The last receipt number is described as a fixed number with 18 and 0, not as Int32 like
  // BR_BONOVA. The same difference gives it 18 characters in the text file, where the counts get
  // ten.
  EXPECT_EQ(field("END_BON_ID"), (Field{"END_BON_ID", FieldType::FixedFmt, 18, 0, false}));
  EXPECT_EQ(day.Value(0, *day.FieldIndex("FP_IZNOS")), "17.50");
  // XML keeps null apart from an empty text, so the column has no value at all here, while the CSV
  // file shows the same column as empty.
  EXPECT_FALSE(day.Value(0, *day.FieldIndex("DB_PAY6")).has_value());
}

TEST_F(ZetsExportTest, MrsFilesSumPerArticleAndCarryTheModuleCode) {
  SeedTwoClosedDays();
  // A second line of article 300, 1.500 x 1.25 rounded to 1.88, gives the export something to add
  // up: 2.000 + 1.500 = 3.500 and 2.50 + 1.88 = 4.38. The zets row is left as it was on purpose of
  // the later checks, which still expect 17.50.
  Insert(Sale{.zetId = "000007",
              .dtmZet = kClosed,
              .bonId = 42,
              .artId = "300",
              .naziv = "Mleko 3,2%",
              .kolicina = "1.500",
              .cena = "1.25",
              .iznos = "1.88"});
  Set("Osnovno", "ExportFormat", "XML");
  Set("Osnovno", "ExportType", "MRS");
  Zets().ExportZetAnalytics(kClosed);

  const DataPacket articles = DataPacket::LoadFile(Answer("EX2009-03-14_901_ZA_0031.xml"));
  std::vector<std::string> names;
  for (const Field& f : articles.Fields()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ART_ID", "KOLICINA", "COL_03", "COL_04", "COL_05"}));
  EXPECT_EQ(articles.Fields()[3], (Field{"COL_04", FieldType::FixedFmt, 15, 2, false}));
  EXPECT_EQ(articles.Fields()[4], (Field{"COL_05", FieldType::String, 40, 0, false}));
  ASSERT_EQ(articles.RowCount(), 3u);
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < articles.RowCount(); ++r) {
    rows.push_back(*articles.Value(r, 0) + " " + *articles.Value(r, 1) + " " + *articles.Value(r, 2));
    EXPECT_FALSE(articles.Value(r, 3).has_value());
    EXPECT_FALSE(articles.Value(r, 4).has_value());
  }
  // The rows are sorted before the comparison because this test does not require an order from the
  // per-article sums.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"100 1.000 10.00", "150 0.500 5.00", "300 3.500 4.38"}));

  const DataPacket day = DataPacket::LoadFile(Answer("ZZ2009-03-14_901_ZZ_0031.xml"));
  ASSERT_EQ(day.RowCount(), 1u);
  std::vector<std::string> values;
  // Only the first seven fields are compared by value. The amount is still 17.50 and the line
  // count still 3 despite the sale added above, so these figures come from the day row and are not
  // recounted from sales.
  for (std::size_t i = 0; i < 7; ++i) values.push_back(day.Fields()[i].name + "=" + day.Value(0, i).value_or("<null>"));
  EXPECT_EQ(values, (std::vector<std::string>{"IBFM_CODE=554412", "DTM_ZET=2009-03-14 21:30:05", "CNT_FI=3",
                                              "CNT_ITEMS=3", "FP_AMOUNT=17.50", "SHOP_CODE=901", "EPOS_CODE=003"}));
  EXPECT_EQ(day.FieldCount(), 16u);
  EXPECT_EQ(day.Fields()[7].name, "FP_VAT0");
}

TEST_F(ZetsExportTest, MrsDayFailsWhenTheDeviceNumberHasNoModuleCode) {
  SeedTwoClosedDays();
  Set("Osnovno", "ExportFormat", "XML");
  Set("Osnovno", "ExportType", "MRS");
  // The simulated printer is told to refuse command 90 before the export starts. The failure
  // surfaces after the EX file is written and before a ZZ file exists, so exactly one file is
  // left.
  Printer().Control(R"({"refuse_command":90})");
  EXPECT_THROW(Zets().ExportZetAnalytics(kClosed), LinkError);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"EX2009-03-14_901_ZA_0031.xml"})) << "the file before stays";
}

TEST_F(ZetsExportTest, CardFileIsAlwaysXmlAndFollowsTheLastClosedDay) {
  SeedTwoClosedDays();
  Set("Osnovno", "ExportFormat", "CSV");
  Set("Tesorina", "ExportCC", "D");
  // The analytics of the day before still carry the last closed day's cards.
  Zets().ExportZetAnalytics(kDayBefore);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"CC003_1.xml", "ZA0031.csv", "ZB0031.csv", "ZC0031.csv"}));
  const DataPacket cards = DataPacket::LoadFile(Answer("CC003_1.xml"));
  ASSERT_EQ(cards.RowCount(), 1u) << "only receipt 42's line that was not cancelled";
  EXPECT_EQ(cards.Value(0, *cards.FieldIndex("ART_ID")), "150");
  // The sales were seeded with a null fp_command, so 4111 can come only from the payment's
  // card_id: the card file reuses the last sales column for the card number and keeps the 15
  // columns.
  EXPECT_EQ(cards.Value(0, *cards.FieldIndex("FP_COMMAND")), "4111");
  EXPECT_EQ(cards.Fields().back().name, "FP_COMMAND");
  EXPECT_EQ(cards.FieldCount(), 15u);

  // A later day without card payments: no card file at all.
  Exec("update zets set dtm_tran = '2009-03-15 21:00:00' where zet_id = '000008'");
  ClearAnswers();
  Zets().ExportZetAnalytics(kClosed);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZA0032.csv", "ZB0032.csv", "ZC0032.csv"}));
}

// --- Periods ---------------------------------------------------------------

class ZetsPeriodTest : public ZetsExportTest {
 protected:
  // Days closed around March 2009, with a sale and a payment each, and the
  // open day 000006 with its own rows; the last closed day has a card.
  void SeedMarch() {
    // The closing times sit on the edges of March: 000001 one second before it, 000002 at its
    // first second, 000004 at its last, 000005 five seconds after it. A period of 010309 to 310309
    // must therefore take 000002 to 000004.
    const std::vector<std::pair<std::string, std::string>> days = {{"000001", "2009-02-28 23:59:59"},
                                                                   {"000002", "2009-03-01 00:00:00"},
                                                                   {"000003", "2009-03-15 12:00:00"},
                                                                   {"000004", "2009-03-31 23:59:59"},
                                                                   {"000005", "2009-04-01 00:00:05"}};
    long long bon = 1;
    for (const auto& [zetId, closed] : days) {
      InsertClosedDay(zetId, closed);
      Insert(Sale{.zetId = zetId, .dtmZet = closed, .bonId = bon});
      // Article 900 marks the cancelled line of each closed day, so a test can tell from the
      // article alone which kind of row it got.
      Insert(Sale{.zetId = zetId, .dtmZet = closed, .bonId = bon, .artId = "900", .storno = "D"});
      Insert(Payment{.zetId = zetId, .dtmZet = closed, .bonId = bon, .cardId = zetId == "000005" ? "5500" : ""});
      Insert(Payment{.zetId = zetId, .dtmZet = closed, .bonId = bon + 1, .storno = "D"});
      // Each day uses two receipt numbers, bon for the valid payment and bon + 1 for the cancelled
      // one, so the closed days cover 1 to 10 and stay clear of receipt 20 of the open day.
      bon += 2;
    }
    EXPECT_EQ(Zets().GetOpenZetId(), "000006");
    // Without dtmZet the closing time is stored as null, as for a day still open. With this row
    // the sales table holds 5 x 2 + 1 = 11 rows, the count the refusal test checks.
    Insert(Sale{.zetId = "000006", .bonId = 20});
    Insert(Payment{.zetId = "000006", .bonId = 20});
  }
};

TEST_F(ZetsPeriodTest, ResendTurnoverTakesTheLastDateWholeAndGivesEachDayItsNumber) {
  SeedMarch();
  Set("Osnovno", "ExportFormat", "XML");
  Set("Tesorina", "ExportCC", "D");
  // Dates are given as day, month and two-digit year. The end date counts up to its last second,
  // otherwise day 000004, closed at 23:59:59, would be missing.
  Zets().ResendTurnover("010309", "310309");
  std::vector<std::string> closingTimes;
  for (int seq = 1; seq <= 3; ++seq) {
    const DataPacket day = DataPacket::LoadFile(Answer("ZC003" + std::to_string(seq) + ".xml"));
    ASSERT_EQ(day.RowCount(), 1u);
    closingTimes.push_back(*day.Value(0, *day.FieldIndex("DTM_TRAN")));
    const DataPacket cards = DataPacket::LoadFile(Answer("CC003_" + std::to_string(seq) + ".xml"));
    ASSERT_EQ(cards.RowCount(), 1u);
    EXPECT_EQ(cards.Value(0, *cards.FieldIndex("ZET_ID")), "000005") << "the most recently closed day";
  }
  // Which day gets which number is left open; the test requires only that numbers 1 to 3 cover the
  // three days of March.
  std::sort(closingTimes.begin(), closingTimes.end());
  EXPECT_EQ(closingTimes,
            (std::vector<std::string>{"2009-03-01 00:00:00", "2009-03-15 12:00:00", "2009-03-31 23:59:59"}));
  EXPECT_EQ(AnswerFiles().size(), 12u) << "three sets of ZA, ZB, ZC and CC";
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'SEQ_OUT'"), "3");
}

TEST_F(ZetsPeriodTest, PeriodOperationsRefuseABadDateAndChangeNothing) {
  SeedMarch();
  EXPECT_THROW(Zets().ResendTurnover("0103", "310309"), LinkError);
  // The first date is valid and only the second is bad, so both must be checked before anything is
  // deleted.
  EXPECT_THROW(Zets().DeleteOldPeriod("010309", "31-309"), LinkError);
  EXPECT_THROW(Zets().ExportStornoPeriod("aa0309", "310309"), LinkError);
  EXPECT_TRUE(AnswerFiles().empty());
  EXPECT_EQ(Scalar("select count(*) from sales"), "11");
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'SEQ_OUT'"), "<none>");
}

TEST_F(ZetsPeriodTest, DeleteOldPeriodKeepsTheOpenDayAndTheDayRows) {
  SeedMarch();
  // A row of the open day stamped by hand inside the period stays as well.
  Insert(Sale{.zetId = "000006", .dtmZet = "2009-03-10 10:00:00", .bonId = 21});
  Zets().DeleteOldPeriod("010309", "310309");
  EXPECT_EQ(Rows("select distinct zet_id from sales order by zet_id"),
            (std::vector<std::string>{"000001", "000005", "000006"}));
  EXPECT_EQ(Rows("select distinct zet_id from payments order by zet_id"),
            (std::vector<std::string>{"000001", "000005", "000006"}));
  EXPECT_EQ(Scalar("select count(*) from sales where zet_id = '000006'"), "2");
  EXPECT_EQ(Scalar("select count(*) from zets"), "6");
  EXPECT_TRUE(AnswerFiles().empty());
}

TEST_F(ZetsPeriodTest, StornoPeriodHoldsOnlyCancelledRowsOfThePeriod) {
  SeedMarch();
  Set("Osnovno", "ExportFormat", "CSV");
  // The whole period goes into one pair of files under one number, unlike ResendTurnover, which
  // takes a number per day. Three days with one cancelled sale and one cancelled payment each give
  // three lines per file.
  Zets().ExportStornoPeriod("010309", "310309");
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"ZAS0031.csv", "ZBS0031.csv"}));
  const auto sales = CrLfLines(Answer("ZAS0031.csv"));
  ASSERT_EQ(sales.size(), 3u);
  for (const auto& line : sales) {
    const auto values = CsvValues(line);
    EXPECT_EQ(values[6], "900");
    EXPECT_EQ(values[13], "D");
    // Comparing the day numbers as text works because they are all padded with zeros to six
    // digits.
    EXPECT_TRUE(values[0] >= "000002" && values[0] <= "000004") << line;
  }
  EXPECT_EQ(CrLfLines(Answer("ZBS0031.csv")).size(), 3u);
}

// --- Open day, receipt, articles --------------------------------------------

TEST_F(ZetsPeriodTest, OpenDayFilesHoldTheOpenDaysRows) {
  SeedMarch();
  // Article 010 is inserted after the seeded 100 and must come out before it, which shows the
  // ordering; the cancelled 005 would come first if it were not left out.
  Insert(Sale{.zetId = "000006", .bonId = 20, .artId = "010"});
  Insert(Sale{.zetId = "000006", .bonId = 20, .artId = "005", .storno = "D"});
  Set("Osnovno", "ExportFormat", "CSV");
  Set("Tesorina", "ExtraABCR", "N,N,N,D");
  Zets().ExportOpenZet();
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"XA0031.csv", "XB0031.csv"}))
      << "only receipt files keep their XML";
  const auto sales = CrLfLines(Answer("XA0031.csv"));
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_EQ(CsvValues(sales[0])[6], "010");
  EXPECT_EQ(CsvValues(sales[1])[6], "100");
  EXPECT_EQ(CsvValues(sales[1])[3], "") << "an open day's row has no closing time";
  EXPECT_EQ(CrLfLines(Answer("XB0031.csv")).size(), 1u);
}

TEST_F(ZetsPeriodTest, ReceiptExportKeepsItsXmlOnlyWhenTheFourthItemIsD) {
  SeedMarch();
  Insert(Sale{.zetId = "000006", .bonId = 20, .artId = "010", .storno = "D"});
  Insert(Sale{.zetId = "000006", .bonId = 22, .artId = "011"});
  struct Case {
    const char* format;
    const char* extra;
    std::vector<std::string> files;
  };
  // With XML as the format the file is the result itself, so it stays even when the fourth item is
  // N. The names are built from terminal 003 and receipt 20.
  const std::vector<Case> cases = {
      {"CSV", "N,N,N,D", {"ZR00320.csv", "ZR00320.xml"}},
      {"CSV", "N,N,N,N", {"ZR00320.csv"}},
      {"CSV", "D,D", {"ZR00320.csv"}},  // fewer than four items: read as "N"
      {"DBF", "N,N,N,D", {"ZR00320.dbf", "ZR00320.xml"}},
      {"XML", "N,N,N,N", {"ZR00320.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.extra);
    ClearAnswers();
    Set("Osnovno", "ExportFormat", c.format);
    Set("Tesorina", "ExtraABCR", c.extra);
    EXPECT_NO_THROW(Zets().ExportReceipt(20));
    EXPECT_EQ(AnswerFiles(), c.files);
  }
  // Reads the file left by the last case, since the folder is cleared at the start of a pass and
  // not at its end. The last case must therefore be one that leaves an XML file.
  const DataPacket receipt = DataPacket::LoadFile(Answer("ZR00320.xml"));
  ASSERT_EQ(receipt.RowCount(), 1u) << "the open day's line of receipt 20 that was not cancelled";
  EXPECT_EQ(receipt.Value(0, *receipt.FieldIndex("ART_ID")), "100");
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'SEQ_OUT'"), "<none>") << "no sequence number";
}

TEST_F(ZetsExportTest, ArticlesFileInArticleOrder) {
  // B2 is inserted before A1, so the expected order can come only from sorting by article.
  Exec(
      "insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values"
      " ('B2', '3', '2', 'Sok od jabuke', 120.5, 'N')");
  Exec(
      "insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values"
      " ('A1', '0', '1', 'Hleb', 45, 'N')");
  Set("Osnovno", "ExportFormat", "TXT");
  Zets().SaveArticles();
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"Artikli.txt"}));
  const auto lines = CrLfLines(Answer("Artikli.txt"));
  ASSERT_EQ(lines.size(), 2u);
  // A line is 20 characters of article, 1 of tax group, 40 of name and 15 of price. The name
  // therefore starts at 21 and the price at 61, the offsets used for the second line.
  EXPECT_EQ(lines[0],
            "A1" + std::string(18, ' ') + "0" + "Hleb" + std::string(36, ' ') + std::string(10, ' ') + "45.00");
  EXPECT_EQ(lines[1].substr(0, 2), "B2");
  EXPECT_EQ(lines[1].substr(21, 13), "Sok od jabuke");
  EXPECT_EQ(lines[1].substr(61), std::string(9, ' ') + "120.50");
}

TEST_F(ZetsExportTest, AnExportIntoAMissingFolderFailsWithItsText) {
  // The fixture's constructor creates this folder, so it has to be removed to reach the failure,
  // which must arrive as a LinkError.
  std::filesystem::remove_all(AnswerDir());
  Set("Osnovno", "ExportFormat", "CSV");
  EXPECT_THROW(Zets().SaveArticles(), LinkError);
}

}  // namespace
}  // namespace kalvento
