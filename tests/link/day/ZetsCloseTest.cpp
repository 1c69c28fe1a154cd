// The day close against the simulated printer and an embedded database:
// the printer's order, the figures of the closed day, the refused Z report
// and the all-or-nothing database part.
#include <gtest/gtest.h>

#include <regex>

#include "LinkError.h"
#include "P00_fp.h"
#include "ZetsFixture.h"

namespace kalvento {
namespace {

using testing::Payment;
using testing::Sale;

class ZetsCloseTest : public testing::ZetsFixture {
 protected:
  // The commands the printer executed since the seeding, in order.
  std::vector<int> PrinterCommands() {
    std::vector<int> commands;
    const auto requests = Printer().Printed("request");
    for (std::size_t i = seeded_; i < requests.size(); ++i) {
      if (!requests[i].value("refused", false)) commands.push_back(requests[i].at("cmd").get<int>());
    }
    return commands;
  }

  // The printer prints one receipt of its own (cancelled, so its day totals
  // stay 0), so that it shows a day with receipts like the database's: a
  // printer idle since its last Z report while the database's day holds
  // receipts has closed that day already.
  void PrinterHoldsADay() {
    if (!seedArticle_) FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(0) + "1,1.00,Seme");
    seedArticle_ = true;
    FP().OpenFiscalReceipt();
    FP().SellItem("S1");
    FP().SellItem("S-1");
    FP().Payment("P0.00");
    FP().CloseFiscalReceipt();
    seeded_ = Printer().Printed("request").size();
  }

  std::string DayRow(const std::string& zetId) {
    const auto rows = Rows(
        "select trm_id, end_bon_id, br_bonova, br_stavki, fp_iznos, db_kusur, db_pay1, db_pay2, db_pay3,"
        " db_pay4, db_pay5, db_pay6 from zets where zet_id = ?",
        {zetId});
    return rows.empty() ? "<none>" : rows.front();
  }

  // Everything the close could change, as text.
  std::vector<std::string> Snapshot() {
    // Each query has a fixed order, so two snapshots of unchanged tables compare equal row by row.
    std::vector<std::string> all;
    for (const char* sql : {"select * from zets order by zet_id", "select * from sales order by bon_id, art_id",
                            "select * from payments order by bon_id", "select * from vle order by vle_key"}) {
      for (auto& row : Rows(sql)) all.push_back(std::move(row));
    }
    return all;
  }

  // Open day 000002 after closed day 000001, with three receipts: 41 paid
  // in cash with change, 42 by card with a cancelled line, 43 cancelled.
  void SeedOpenDay() {
    InsertClosedDay("000001", "2009-03-13 21:00:00");
    Insert(Sale{.zetId = "000001", .dtmZet = "2009-03-13 21:00:00", .bonId = 40});
    Insert(Payment{.zetId = "000001", .dtmZet = "2009-03-13 21:00:00", .bonId = 40});
    ASSERT_EQ(Zets().GetOpenZetId(), "000002");
    Insert(Sale{.zetId = "000002", .bonId = 41, .artId = "100"});
    Insert(Sale{.zetId = "000002", .bonId = 41, .artId = "300", .iznos = "2.50"});
    Insert(Sale{.zetId = "000002", .bonId = 42, .artId = "200", .storno = "D"});
    Insert(Sale{.zetId = "000002", .bonId = 42, .artId = "150", .iznos = "5.00"});
    Insert(Payment{.zetId = "000002",
                   .bonId = 41,
                   .iznos = "12.50",
                   .kusur = "0.50",
                   .pay = {"12.00", "1.00", "0.00", "0.00", "0.00", "0.00"}});
    Insert(Payment{.zetId = "000002",
                   .bonId = 42,
                   .iznos = "5.00",
                   .pay = {"0.00", "0.00", "3.00", "0.00", "0.75", "1.25"},
                   .cardId = "4111"});
    Insert(Payment{.zetId = "000002",
                   .bonId = 43,
                   .iznos = "0.00",
                   .pay = {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
                   .storno = "D"});
    Exec("insert into vle (vle_key, vle_value) values ('BonID', '40')");
  }

  std::size_t seeded_ = 0;
  bool seedArticle_ = false;
};

// Used with regex_match, which must match the whole text, so a value with fractions of a second
// would fail.
const std::regex kClosingTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

TEST_F(ZetsCloseTest, CloseOnAnEmptyTableClosesTheFirstDayAndOpensTheSecond) {
  // No day has been opened beforehand: the close itself has to create 000001 before it can record
  // it.
  Zets().CloseZet();
  EXPECT_EQ(PrinterCommands(), (std::vector<int>{74, 62, 69})) << "status, clock, Z report and nothing else";
  EXPECT_EQ(Printer().Printed("report").size(), 1u);
  EXPECT_EQ(DayRow("000001"), "003|0|0|0|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00");
  EXPECT_TRUE(std::regex_match(Scalar("select dtm_tran from zets where zet_id = '000001'"), kClosingTime));
  EXPECT_EQ(Rows("select zet_id, trm_id from zets where dtm_tran is null"), (std::vector<std::string>{"000002|003"}));
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'BonID'"), "<none>");
}

TEST_F(ZetsCloseTest, FiguresOfADayWithReceipts) {
  SeedOpenDay();
  PrinterHoldsADay();
  Zets().CloseZet();
  EXPECT_EQ(PrinterCommands(), (std::vector<int>{74, 76, 62, 69})) << "76: has the printer closed the day already?";
  const std::string closed = Scalar("select dtm_tran from zets where zet_id = '000002'");
  ASSERT_TRUE(std::regex_match(closed, kClosingTime)) << closed;
  // Receipts: every payment row, the cancelled one too; lines: only those not
  // cancelled; db_pay6: the sum of pay_6.
  EXPECT_EQ(DayRow("000002"), "003|43|3|3|0.00|0.50|12.00|1.00|3.00|0.00|0.75|1.25");
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'BonID'"), "43");
  EXPECT_EQ(Rows("select distinct dtm_zet from sales where zet_id = '000002'"), (std::vector<std::string>{closed}));
  EXPECT_EQ(Rows("select distinct dtm_zet from payments where zet_id = '000002'"), (std::vector<std::string>{closed}));
  EXPECT_EQ(Rows("select distinct dtm_zet from sales where zet_id = '000001'"),
            (std::vector<std::string>{"2009-03-13 21:00:00"}))
      << "other days keep their stamps";
  EXPECT_EQ(Rows("select zet_id from zets where dtm_tran is null"), (std::vector<std::string>{"000003"}));
}

TEST_F(ZetsCloseTest, ADayWithoutReceiptsLeavesBonID) {
  Exec("insert into vle (vle_key, vle_value) values ('BonID', '40')");
  // Opening the day first shows that the close takes the existing row. With no receipts there is
  // no last number to save, so the stored 40 must survive rather than become 0.
  ASSERT_EQ(Zets().GetOpenZetId(), "000001");
  Zets().CloseZet();
  EXPECT_EQ(DayRow("000001"), "003|0|0|0|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00");
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'BonID'"), "40");
}

// Sums that come out round (100000.00, 3000000.00) are recorded like any
// other: the printer's day and the database's close together.
TEST_F(ZetsCloseTest, ADayOfRoundSumsIsRecorded) {
  ASSERT_EQ(Zets().GetOpenZetId(), "000001");
  Insert(Sale{.zetId = "000001", .bonId = 1, .cena = "60000.00", .iznos = "60000.00"});
  Insert(Sale{.zetId = "000001", .bonId = 2, .cena = "40000.00", .iznos = "40000.00"});
  Insert(Payment{.zetId = "000001",
                 .bonId = 1,
                 .iznos = "60000.00",
                 .kusur = "2000000.00",
                 .pay = {"60000.00", "1000000.00", "0.00", "0.00", "0.00", "0.00"}});
  Insert(Payment{.zetId = "000001",
                 .bonId = 2,
                 .iznos = "40000.00",
                 .kusur = "1000000.00",
                 .pay = {"40000.00", "2000000.00", "0.00", "0.00", "0.00", "0.00"}});
  PrinterHoldsADay();

  Zets().CloseZet();
  EXPECT_EQ(DayRow("000001"), "003|2|2|2|0.00|3000000.00|100000.00|3000000.00|0.00|0.00|0.00|0.00");
  EXPECT_EQ(Rows("select zet_id from zets where dtm_tran is null"), (std::vector<std::string>{"000002"}));
  EXPECT_EQ(Scalar("select count(*) from payments where dtm_zet is null"), "0");
}

TEST_F(ZetsCloseTest, TwoOpenRowsBothReceiveTheFigures) {
  SeedOpenDay();
  PrinterHoldsADay();
  Exec("insert into zets (zet_id, trm_id) values ('000009', '003')");
  Zets().CloseZet();
  EXPECT_EQ(DayRow("000009"), DayRow("000002"));
  EXPECT_EQ(Scalar("select count(distinct dtm_tran) from zets where zet_id in ('000002', '000009')"), "1");
  EXPECT_EQ(Rows("select zet_id from zets where dtm_tran is null"), (std::vector<std::string>{"000010"}));
}

TEST_F(ZetsCloseTest, TheZReportsFiguresAreRecordedExactly) {
  // Tax groups 3 and 4 active; one receipt of 10000.00 in group 3 and
  // 2345.67 in group 4 makes the Z reply 0,1234567,0,0,0,1000000,234567,...
  FP().RunCommand(83, "02,100110000,0,0,0,20,10,0,0,0,0", "Poreske grupe");
  FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(3) + "1,10000.00,Televizor");
  FP().ProgramArticle(std::string("P") + TFormFP::TaxGroupLetter(4) + "2,2345.67,Frizider");
  // The sale is made on the printer alone and no rows are inserted into sales or payments, so the
  // recorded amounts can come only from the Z report's reply.
  FP().OpenFiscalReceipt();
  FP().SellItem("S1");
  FP().SellItem("S2");
  FP().Payment("P12345.67");
  FP().CloseFiscalReceipt();

  Zets().CloseZet();
  const auto report = Printer().Printed("report");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].at("total").get<std::string>(), "12345.67");
  // The reply carries whole hundredths: 1234567 becomes 12345.67. The group number picks the
  // column, so 1000000 lands in fp_vat3 and 234567 in fp_vat4.
  EXPECT_EQ(Rows("select fp_iznos, fp_vat0, fp_vat1, fp_vat2, fp_vat3, fp_vat4, fp_vat5, fp_vat6, fp_vat7, fp_vat8"
                 " from zets where zet_id = '000001'"),
            (std::vector<std::string>{"12345.67|0.00|0.00|0.00|10000.00|2345.67|0.00|0.00|0.00|0.00"}));
}

TEST_F(ZetsCloseTest, ARefusedZReportChangesNothingInTheDatabase) {
  SeedOpenDay();
  PrinterHoldsADay();
  const auto before = Snapshot();
  Printer().Control(R"({"refuse_command":69})");
  try {
    Zets().CloseZet();
    FAIL() << "the close went through";
  } catch (const FPCommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Komanda 69 - Zatvaranje dana neuspesno\n", 0), 0u) << e.what();
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Printer().Printed("report").empty());
}

TEST_F(ZetsCloseTest, ARefusedZReportOnAnEmptyTableOpensNoDay) {
  Printer().Control(R"({"refuse_command":69})");
  EXPECT_THROW(Zets().CloseZet(), FPCommandError);
  // A day opened for the close must not remain when the printer refuses, or the table would hold a
  // row that did not exist before.
  EXPECT_EQ(Scalar("select count(*) from zets"), "0");
}

TEST_F(ZetsCloseTest, AFailingStatementUndoesTheWholeDatabasePart) {
  SeedOpenDay();
  PrinterHoldsADay();
  const auto before = Snapshot();
  // The day row's update fails after the rows were stamped and BonID saved.
  const auto ddl = Isql(
      "create exception e_zets_locked 'zets locked';\n"
      "set term ^;\n"
      "create trigger zets_locked for zets before update as begin exception e_zets_locked; end^\n"
      "set term ;^\n"
      "commit;\n");
  ASSERT_EQ(ddl.status, 0) << ddl.output;
  ReopenDatabase();

  EXPECT_THROW(Zets().CloseZet(), ClosedDayError);
  EXPECT_EQ(Snapshot(), before) << "no stamp, no BonID, the day still open";
  EXPECT_EQ(Printer().Printed("report").size(), 1u) << "the printer's day is closed all the same";

  // Once the database accepts it, the next close records the day on the same row.
  ASSERT_EQ(Isql("drop trigger zets_locked;\ncommit;\n").status, 0);
  ReopenDatabase();
  PrinterHoldsADay();
  Zets().CloseZet();
  EXPECT_EQ(DayRow("000002"), "003|43|3|3|0.00|0.50|12.00|1.00|3.00|0.00|0.75|1.25");
}

TEST_F(ZetsCloseTest, AnUnreadableClockClosesAtTheZeroTime) {
  // Command 62 reads the clock. Unlike a refused Z report, its refusal does not stop the close:
  // the day is stamped with the zero of the Delphi date type, and the error is only shown.
  Printer().Control(R"({"refuse_command":62})");
  Zets().CloseZet();
  EXPECT_EQ(Scalar("select dtm_tran from zets where zet_id = '000001'"), "1899-12-30 00:00:00");
  EXPECT_FALSE(Shown().History().empty()) << "the failed clock read was shown";
}

TEST_F(ZetsCloseTest, AnalyticsFollowTheRecordedClose) {
  SeedOpenDay();
  PrinterHoldsADay();
  Set("Tesorina", "SaljiAnalitikeUvek", "D");
  Set("Osnovno", "ExportType", "MRS");
  Set("Osnovno", "ExportFormat", "CSV");
  Zets().CloseZet();
  // The device number is read for the ZZ file, after the Z report's reply.
  EXPECT_EQ(PrinterCommands(), (std::vector<int>{74, 76, 62, 69, 90}));
  const std::string date = Scalar("select dtm_tran from zets where zet_id = '000002'").substr(0, 10);
  EXPECT_EQ(AnswerFiles(), (std::vector<std::string>{"EX" + date + "_901_ZA_0031.csv", "RZ003_000002.txt",
                                                     "ZZ" + date + "_901_ZZ_0031.csv"}));
  const auto day = CrLfLines(Answer("ZZ" + date + "_901_ZZ_0031.csv"));
  ASSERT_EQ(day.size(), 1u);
  const auto values = CsvValues(day[0]);
  EXPECT_EQ(values[0], "554412");
  EXPECT_EQ(values[2], "3");
  EXPECT_EQ(values[3], "3");
  EXPECT_EQ(Rows("select zet_id from zets where dtm_tran is null"), (std::vector<std::string>{"000003"}));
}

// The printer closed its day without the link hearing of it (its Z reply was
// lost): it shows no receipt since, while the database's day holds three.
// The close first closes that day from the database's figures, the
// printer's unknown and the difference named, and then records its own Z
// report on a day of its own.
TEST_F(ZetsCloseTest, ADayThePrinterClosedAlreadyIsClosedFirstFromTheDatabase) {
  SeedOpenDay();
  std::vector<TFormZets::DayClosed> heard;
  Zets().SetCloseListener([&](const TFormZets::DayClosed& closed) { heard.push_back(closed); });
  Zets().CloseZet();

  EXPECT_EQ(DayRow("000002"), "003|43|3|3|<null>|0.50|12.00|1.00|3.00|0.00|0.75|1.25");
  EXPECT_EQ(Rows("select fp_vat0, fp_vat8, z_report_no, recon_ok from zets where zet_id = '000002'"),
            (std::vector<std::string>{"<null>|<null>|<null>|N"}));
  EXPECT_EQ(Scalar("select recon_note from zets where zet_id = '000002'").rfind("Z izvestaj bez odgovora", 0), 0u);
  EXPECT_EQ(DayRow("000003"), "003|0|0|0|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00");
  EXPECT_EQ(Scalar("select z_report_no from zets where zet_id = '000003'"), "1");
  EXPECT_LT(Scalar("select dtm_tran from zets where zet_id = '000002'"),
            Scalar("select dtm_tran from zets where zet_id = '000003'"));
  EXPECT_EQ(Rows("select zet_id from zets where dtm_tran is null"), (std::vector<std::string>{"000004"}));
  EXPECT_EQ(Rows("select distinct zet_id from payments where bon_id >= 41"), (std::vector<std::string>{"000002"}));

  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].zetId, "000002");
  EXPECT_FALSE(heard[0].agrees);
  EXPECT_EQ(heard[1].zetId, "000003");
  EXPECT_EQ(Printer().Printed("report").size(), 1u);
}

}  // namespace
}  // namespace kalvento
