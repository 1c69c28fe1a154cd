// Every close holds the day's books against the printer's: receipts printed
// by the link against the simulated printer, then the day closed; the
// outcome in zet_checks, on the day row and in the RZ file. Each kind of
// difference is made on purpose, on the printer or in the database, and the
// close is done all the same. Brovinta --reconcile reads the same.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "LinkRig.h"
#include "ReconcileCommand.h"
#include "TempInstall.h"

namespace kalvento {
namespace {

using testing::EndLine;
using testing::FileLine;
using testing::LinkRig;
using testing::TempInstall;

// Prints receipts through the link on the simulated printer, closes the day and checks how the
// close compares the printer's figures with the database. A test that wants a difference makes it
// after the receipts it concerns and before the close, which works out the checks. The result is
// then read from the zet_checks rows, the day's row in zets and the RZ07 file, and RunReconcile
// must reach the same verdict through its return code. The last test asks RunReconcile about a day
// that is still open.
class DayBooksTest : public ::testing::Test {
 protected:
  DayBooksTest() { rig_.Start("DbPath=" + rig_.DbPath()); }

  // The receipt goes straight to the handler, without a pass over the folder. A failed ASSERT
  // leaves only this helper, so the test itself carries on.
  void Print(const std::vector<FileLine>& lines) {
    const std::string name = "ABC_" + std::to_string(++files_);
    rig_.DropReceipt(name + ".mlx", lines);
    rig_.Work().HandleReceiptFile(name + ".mlx");
    ASSERT_TRUE(rig_.Answer(name + ".ok").has_value()) << rig_.Answer(name + ".err").value_or("no answer");
  }
  void Close() { rig_.Services().Zets.CloseZet(); }

  // "name:ok" of every check of the day that did not agree.
  std::vector<std::string> Differences(const std::string& zetId) {
    // Only names are collected, in check_no order, so the lists the tests expect must follow that
    // order. The list is also empty when the day has no check rows at all.
    std::vector<std::string> names;
    for (const SqlRow& row : rig_.Rows("select check_name from zet_checks where zet_id = ? and ind_ok = 'N'"
                                       " order by check_no",
                                       {zetId})) {
      names.push_back(row.Text(0));
    }
    return names;
  }
  std::string BooksFile(const std::string& zetId) {
    return TempInstall::ReadFile(rig_.AnswerDir() + "/RZ07_" + zetId + ".txt");
  }

  LinkRig rig_;
  int files_ = 0;
};

TEST_F(DayBooksTest, ADayWhoseBooksAgreeSaysSo) {
  // The day's total is 45.00 + 2 x 120.50 = 286.00 here, plus 5.00 from the next receipt, whose
  // bread is taken back by the line with quantity -1: 291.00.
  Print({{"1001", "0", "Hleb", "45.00", "1"}, {"1002", "0", "Mleko", "120.50", "2"}, EndLine()});
  Print({{"1001", "0", "Hleb", "45.00", "1"},
         {"1001", "0", "Hleb", "45.00", "-1"},
         {"1003", "0", "So", "5.00", "1"},
         EndLine()});
  Close();
  EXPECT_EQ(rig_.Scalar("select recon_ok from zets where zet_id = '000001'"), "D");
  EXPECT_EQ(rig_.Scalar("select recon_note from zets where zet_id = '000001'"), "<null>");
  EXPECT_EQ(Differences("000001"), std::vector<std::string>{});
  // Shows that the empty list of differences comes from checks that were made, not from missing
  // rows.
  EXPECT_EQ(rig_.Scalar("select count(*) from zet_checks where zet_id = '000001'"), "12");
  EXPECT_EQ(rig_.Scalar("select count(*) from fiscal_receipts"), "2");
  const std::string file = BooksFile("000001");
  EXPECT_NE(file.find("Dan;000001\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Ishod;knjige se slazu\r\n"), std::string::npos) << file;
  // The fields after the name are the printer's value, the database's value, the difference (empty
  // when they agree) and the mark.
  EXPECT_NE(file.find("UKUPNO;291.00;291.00;;D\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("FISKALNI_BR;1-2;2 racuna;;D\r\n"), std::string::npos) << file;

  std::ostringstream out;
  std::ostringstream errors;
  // The return code is 0 when the books agree, 1 when they differ and 2 for a day that is not in
  // the database.
  EXPECT_EQ(RunReconcile(rig_.Context().Machine(), "000001", out, errors), 0) << errors.str();
  EXPECT_EQ(out.str().rfind("day 000001 closed: books agree\n", 0), 0u) << out.str();
}

// Each difference made on purpose; the close goes through and names it.
class DayBooksDifferenceTest : public DayBooksTest {
 protected:
  void ExpectClosedWith(const std::vector<std::string>& differences, const std::string& zetId = "000001") {
    EXPECT_NE(rig_.Scalar("select dtm_tran from zets where zet_id = ?", {zetId}), "") << "the close is done";
    EXPECT_EQ(rig_.Scalar("select recon_ok from zets where zet_id = ?", {zetId}), "N");
    EXPECT_EQ(Differences(zetId), differences);
    EXPECT_NE(BooksFile(zetId).find("Ishod;knjige se ne slazu\r\n"), std::string::npos) << BooksFile(zetId);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(RunReconcile(rig_.Context().Machine(), zetId, out, errors), 1) << errors.str() << out.str();
  }
};

TEST_F(DayBooksDifferenceTest, AFiscalReceiptPrintedOutsideTheLink) {
  Print({{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  // The amount is in hundredths, so this adds 7.00: the printer has 57.00 against 50.00 in the
  // database. It also takes fiscal number 2, leaving the link's receipts with 1 and 3.
  rig_.Printer().Control(R"({"receipt_by_hand":700})");
  Print({{"1003", "0", "So", "5.00", "1"}, EndLine()});
  Close();
  ExpectClosedWith({"UKUPNO", "PDV0", "FISKALNI_BR"});
  EXPECT_EQ(rig_.Scalar("select difference from zet_checks where zet_id = '000001' and check_name = 'UKUPNO'"), "7.00");
  EXPECT_EQ(rig_.Scalar("select difference from zet_checks where zet_id = '000001' and check_name = 'FISKALNI_BR'"),
            "nedostaju u bazi: 2");
}

TEST_F(DayBooksDifferenceTest, ASaleRowDeleted) {
  Print({{"1001", "0", "Hleb", "45.00", "1"}, {"1003", "0", "So", "5.00", "1"}, EndLine()});
  // The payment and the fiscal number stay in place, so only the tax group's sum, which comes from
  // the sale rows, falls short: 50.00 against 45.00.
  SqlQuery(rig_.Connection()).Exec("delete from sales where art_id = '1003'");
  Close();
  ExpectClosedWith({"PDV0"});
  EXPECT_EQ(rig_.Scalar("select fp_value || '|' || db_value || '|' || difference from zet_checks"
                        " where zet_id = '000001' and check_name = 'PDV0'"),
            "50.00|45.00|5.00");
}

TEST_F(DayBooksDifferenceTest, ACancelledLineMarkedSold) {
  Print({{"1001", "0", "Hleb", "45.00", "1"},
         {"1001", "0", "Hleb", "45.00", "-1"},
         {"1003", "0", "So", "5.00", "1"},
         EndLine()});
  // The cancelled bread now counts as sold in its tax group, while the payments still hold only
  // the 5.00 for the salt.
  SqlQuery(rig_.Connection()).Exec("update sales set ind_storno = 'N' where ind_storno = 'D'");
  Close();
  ExpectClosedWith({"PDV0"});
}

TEST_F(DayBooksDifferenceTest, ATaxGroupsLineMoved) {
  Print({{"1001", "0", "Hleb", "45.00", "1"}, {"1003", "0", "So", "5.00", "1"}, EndLine()});
  // The 5.00 leaves group 0 and appears in group 1, so both groups differ while the total still
  // agrees.
  SqlQuery(rig_.Connection()).Exec("update sales set tax_id = '1' where art_id = '1003'");
  Close();
  ExpectClosedWith({"PDV0", "PDV1"});
}

TEST_F(DayBooksDifferenceTest, AZReportMadeOnThePrinterBetweenTwoCloses) {
  Print({{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  Close();
  EXPECT_EQ(rig_.Scalar("select recon_ok from zets where zet_id = '000001'"), "D");
  // Made before the second day's first receipt, so it takes none of that day's sales and only the
  // report number is out. The link's first close was report 1, this one is 2 and the next close
  // gets 3, where the database counts 2.
  rig_.Printer().Control(R"({"z_report_by_hand":true})");
  Print({{"1003", "0", "So", "5.00", "1"}, EndLine()});
  Close();
  ExpectClosedWith({"Z_BROJ"}, "000002");
  EXPECT_EQ(rig_.Scalar("select difference from zet_checks where zet_id = '000002' and check_name = 'Z_BROJ'"),
            "Z izvestaja van linka: 1 (br. 2)");
  EXPECT_NE(rig_.Scalar("select recon_note from zets where zet_id = '000002'").find("Z_BROJ: stampac 3, baza 2"),
            std::string::npos);
}

TEST_F(DayBooksTest, TheOpenDayIsReconciledOnDemandFromItsSumsAndNumbers) {
  Print({{"1001", "0", "Hleb", "45.00", "1"}, EndLine()});
  Print({{"1003", "0", "So", "5.00", "1"}, EndLine()});
  std::ostringstream out;
  std::ostringstream errors;
  // An empty day number selects the open day. With no Z report yet there is no printer total to
  // compare, hence the "-" in the UKUPNO line below.
  EXPECT_EQ(RunReconcile(rig_.Context().Machine(), "", out, errors), 0) << errors.str();
  EXPECT_EQ(out.str().rfind("day 000001 open: books agree\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("UKUPNO;-;50.00;;D"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("FISKALNI_BR;1-2;2 racuna;;D"), std::string::npos) << out.str();

  // A receipt number the database lost shows on the open day too.
  SqlQuery(rig_.Connection()).Exec("update fiscal_receipts set fiscal_no = 1 where fiscal_no = 2");
  std::ostringstream again;
  EXPECT_EQ(RunReconcile(rig_.Context().Machine(), "", again, errors), 1);
  EXPECT_NE(again.str().find("ponovljeni: 1"), std::string::npos) << again.str();

  std::ostringstream none;
  EXPECT_EQ(RunReconcile(rig_.Context().Machine(), "000099", none, errors), 2);
  EXPECT_NE(errors.str().find("Dan 000099 ne postoji u bazi"), std::string::npos) << errors.str();
}

}  // namespace
}  // namespace kalvento
