// A Z report whose reply never reached the link: the printer has closed its
// day, the database's day is still open. The next start must close the
// database's day from what it knows, so that the next day's receipts and
// the next Z report get a day row of their own.
#include <gtest/gtest.h>
#include <signal.h>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// How the Z report's reply gets lost.
enum class Loss { LinkKilled, PrinterPowerCut };

class LostZReportTest : public ::testing::TestWithParam<Loss> {
 protected:
  void Sell(const std::string& file, const std::string& article, const std::string& price) {
    shop_.Drop(file + ".csv", ReceiptCsv({article + ",0,Artikal" + article + "," + price + ",1"}));
    ASSERT_TRUE(shop_.WaitForAnswer(file + ".ok")) << shop_.Output();
    EXPECT_EQ(shop_.Answer(file + ".ok"), price);
  }

  // The first Z report is printed and its reply lost as the test asks; the
  // link is then started again on the printer that has closed its day.
  void LoseTheZReport() {
    if (GetParam() == Loss::PrinterPowerCut) {
      shop_.Printer().Control(R"({"power_off_after":69})");
      shop_.Drop("CMD_1.csv", "90,\r\n");
      ASSERT_TRUE(shop_.WaitForAnswer("Comm.err", 60s)) << shop_.Output();
      EXPECT_EQ(shop_.WaitExit(30s), 1) << shop_.Output();
      shop_.Printer().Control(R"({"power":"on"})");
    } else {
      // The link is killed after the report is printed and before its reply
      // (which never leaves the printer) could have been waited for in vain.
      shop_.Printer().Control(R"({"power_off_after":69})");
      shop_.Drop("CMD_1.csv", "90,\r\n");
      ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return !shop_.Printer().Printed("report").empty(); }, 30s));
      shop_.Kill();
      shop_.Printer().Control(R"({"power":"on"})");
    }
    ASSERT_EQ(shop_.Printer().Printed("report").size(), 1u);
    ASSERT_EQ(shop_.Scalar("select count(*) from zets where dtm_tran is null"), "1") << "the reply never came";
    shop_.Start();
    ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
  }

  std::string Day(const std::string& zetId, const std::string& columns) {
    return shop_.Scalar("select " + columns + " from zets where zet_id = '" + zetId + "'");
  }

  LinkInstallation shop_;
};

TEST_P(LostZReportTest, TheNextStartClosesTheDatabasesDayAndEveryZReportKeepsItsOwnRow) {
  shop_.Start();
  ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
  Sell("ABC_1", "101", "7.50");
  LoseTheZReport();

  // Closed from the database's own figures; the printer's are unknown.
  EXPECT_NE(Day("000001", "dtm_tran"), "<null>");
  EXPECT_EQ(Day("000001", "br_bonova"), "1");
  EXPECT_EQ(Day("000001", "db_pay1"), "7.50");
  EXPECT_EQ(Day("000001", "fp_iznos"), "<null>");
  EXPECT_EQ(Day("000001", "fp_vat0"), "<null>");
  EXPECT_EQ(Day("000001", "z_report_no"), "<null>");
  EXPECT_EQ(Day("000001", "recon_ok"), "N");
  EXPECT_EQ(Day("000001", "recon_note").rfind("Z izvestaj bez odgovora", 0), 0u) << Day("000001", "recon_note");
  EXPECT_NE(shop_.Output().find("MSG - 1063"), std::string::npos) << shop_.Output();

  // The next day is a day of its own.
  Sell("ABC_2", "102", "5.00");
  EXPECT_EQ(shop_.Scalar("select zet_id from payments where bon_id = 2"), "000002");
  shop_.Drop("CMD_2.csv", "90,\r\n");
  ASSERT_TRUE(shop_.WaitForAnswer("CMD_2.ok")) << shop_.Output();

  EXPECT_EQ(Day("000002", "br_bonova"), "1");
  EXPECT_EQ(Day("000002", "fp_iznos"), "5.00");
  EXPECT_EQ(Day("000002", "z_report_no"), "2");
  EXPECT_EQ(Day("000001", "br_bonova"), "1") << "the first day keeps its one receipt";
  EXPECT_EQ(shop_.Scalar("select count(*) from zets where dtm_tran is not null"), "2");
  EXPECT_EQ(shop_.Scalar("select count(distinct dtm_tran) from zets where dtm_tran is not null"), "2");
  EXPECT_EQ(shop_.Printer().Printed("report").size(), 2u);

  shop_.Signal(SIGTERM);
  EXPECT_EQ(shop_.WaitExit(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Losses, LostZReportTest, ::testing::Values(Loss::LinkKilled, Loss::PrinterPowerCut),
                         [](const ::testing::TestParamInfo<Loss>& row) {
                           return row.param == Loss::LinkKilled ? std::string("LinkKilled")
                                                                : std::string("PrinterPowerCut");
                         });

}  // namespace
}  // namespace kalvento::e2e
