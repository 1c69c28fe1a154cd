// Brovinta's start and stop as a process: one instance, the start-up checks
// that end it and those that only warn, and the stop by signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "LinkInstallation.h"
#include "OlderCurrentTables.h"

namespace kalvento::e2e {
namespace {

// The second start must give way while the first link goes on working. Proof of the latter is
// another answered probe file, not merely a live process.
TEST(StartupTest, ASecondStartEndsWithZeroAndTheFirstComesToTheFrontAndStays) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  // Spawn() leaves Pid() at the first link, so Running() below still speaks of that one.
  const pid_t second = shop.Spawn();
  EXPECT_EQ(LinkInstallation::WaitPid(second, 15s), 0);
  EXPECT_TRUE(LinkInstallation::WaitUntil(
      [&] { return shop.Output().find("BrovintaFocus - link vec radi") != std::string::npos; }, 5s))
      << shop.Output();
  EXPECT_TRUE(shop.Running());
  EXPECT_TRUE(shop.WaitReady());
}

// WaitExit() gives -signal for a link that a signal killed, so 0 here means that the link caught
// SIGTERM or SIGINT and ended by itself.
TEST(StartupTest, SigtermStopsTheLinkWithZero) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(10s), 0) << shop.Output();
  // The lock went with it: a new start runs.
  shop.Start();
  EXPECT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Signal(SIGINT);
  EXPECT_EQ(shop.WaitExit(10s), 0);
}

TEST(StartupTest, APrinterSwitchedOffShowsMessage1AndEndsBeforeAnyPass) {
  LinkInstallation shop({"--power-off"});
  // Drop() needs the inbound folder, and no link has run yet, so the test makes it first.
  std::filesystem::create_directories(shop.InboundDir());
  shop.Drop("CMD_1.csv", "80\r\n");
  shop.Start();
  EXPECT_EQ(shop.WaitExit(60s), 1) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1001"), std::string::npos) << shop.Output();
  // The file still waits and no answer exists, which shows that the link ended before its first
  // pass.
  EXPECT_TRUE(shop.Waiting("CMD_1.csv"));
  EXPECT_TRUE(shop.AnswerNames().empty());
}

TEST(StartupTest, ANonFiscalisedPrinterShowsMessage6AndTheLinkWorks) {
  LinkInstallation shop({"--not-fiscalised"});
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1006"), std::string::npos) << shop.Output();
}

// Till 004 pointed at till 003's database (the shop meant one database for
// several tills): the link refuses to start, naming the terminal it found
// and the fix, before it prints anything; no file is touched.
TEST(StartupTest, ADatabaseHoldingAnotherTillsDaysShowsMessage64AndEnds) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
  shop.CopyCleanDatabase();
  const auto isql =
      testing::RunIsql(shop.DbPath(), "insert into zets (zet_id, trm_id) values ('000001', '003'); commit;");
  ASSERT_EQ(isql.status, 0) << isql.output;
  shop.Drop("CMD_1.csv", "80\r\n");
  shop.Start();
  EXPECT_EQ(shop.WaitExit(60s), 1) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1064"), std::string::npos) << shop.Output();
  EXPECT_NE(shop.Output().find("podaci kase 003"), std::string::npos) << shop.Output();
  EXPECT_TRUE(shop.Waiting("CMD_1.csv"));
  EXPECT_TRUE(shop.Printer().Printed("report").empty());
}

TEST(StartupTest, ADatabaseOfAnotherVersionShowsMessage5AndEnds) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
  // The link copies the clean database only when DbPath is missing, so a changed copy put there
  // beforehand survives the start.
  shop.CopyCleanDatabase();
  const auto update =
      testing::RunIsql(shop.DbPath(), "update vle set vle_value = '299' where vle_key = 'DB_Version'; commit;");
  ASSERT_EQ(update.status, 0) << update.output;
  shop.Drop("CMD_1.csv", "80\r\n");
  shop.Start();
  EXPECT_EQ(shop.WaitExit(30s), 1) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1005"), std::string::npos) << shop.Output();
  EXPECT_TRUE(shop.Waiting("CMD_1.csv"));
}

TEST(StartupTest, ADatabaseOfAnEarlierReleaseIsUpgradedAndAnswersItsReceipts) {
  LinkInstallation shop;
  shop.CopyCleanDatabase();
  // Only the table goes. DB_Version stays at 300, so the version alone cannot tell the link that
  // something is missing.
  const auto older = testing::RunIsql(shop.DbPath(), "drop table owed_answers; commit;");
  ASSERT_EQ(older.status, 0) << older.output;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_1.ok"), "90.00");
  // Scalar() throws when the query fails, so "0" proves two things: the table is back, and no
  // answer is still owed.
  EXPECT_EQ(shop.Scalar("select count(*) from owed_answers"), "0");
  EXPECT_EQ(shop.Scalar("select vle_value from vle where vle_key = 'DB_Version'"), "300");
}

TEST(StartupTest, AMissingDatabaseIsReplacedByTheCleanOne) {
  LinkInstallation shop;
  ASSERT_FALSE(std::filesystem::exists(shop.DbPath()));
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  EXPECT_EQ(shop.Scalar("select vle_value from vle where vle_key = 'DB_Version'"), "300");
}

}  // namespace
}  // namespace kalvento::e2e

namespace kalvento::e2e {
namespace {

TEST(StopTest, AStopEndsThePaperWaitAndTheNextStartFinishesTheReceipt) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Printer().Control(R"({"paper":"out"})");
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return shop.Output().find("MSG - 1003") != std::string::npos; }, 20s))
      << shop.Output();

  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(3s), 0) << shop.Output();
  EXPECT_TRUE(shop.Answer("Comm.err").has_value());
  EXPECT_FALSE(shop.Answer("ABC_1.ok").has_value());
  EXPECT_TRUE(shop.Printer().Printed("fiscal_receipt").empty());

  shop.Printer().Control(R"({"paper":"in"})");
  shop.Start();
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_1.ok"), "90.00");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
}

// The same on a shop's database from before the current tables' views: the
// start upgrades it before the recovery, the receipt's rows move into the
// tables under the views, and the receipt is printed and answered once.
TEST(StopTest, AReceiptStoppedInTheOlderCurrentTablesIsPrintedOnceAfterTheUpgrade) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Printer().Control(R"({"paper":"out"})");
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2", "1002,0,Mleko,120.50,1"}));
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return shop.Output().find("MSG - 1003") != std::string::npos; }, 20s))
      << shop.Output();
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(3s), 0) << shop.Output();
  ASSERT_FALSE(shop.Answer("ABC_1.ok").has_value());

  const auto older = testing::RunIsql(shop.DbPath(), testing::OlderCurrentTablesScript());
  ASSERT_EQ(older.status, 0) << older.output;
  ASSERT_EQ(shop.Scalar("select count(*) from rdb$relations where rdb$relation_name = 'CURR_ABC_ROWS'"), "0");
  ASSERT_EQ(shop.Scalar("select count(*) from curr_abc"), "4") << "the file's rows, waiting";

  shop.Printer().Control(R"({"paper":"in"})");
  shop.Start();
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_1.ok"), "210.50");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
  EXPECT_EQ(shop.Scalar("select count(*) from sales where ind_storno = 'N'"), "2");
  EXPECT_EQ(shop.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(shop.Scalar("select count(*) || ind_keep from curr_abc_rows group by ind_keep"), "1D");
  EXPECT_EQ(shop.Scalar("select count(*) from rdb$relations where rdb$relation_name starting with 'CURR_'"
                        " and rdb$view_blr is not null"),
            "3");
}

// A stop (SIGTERM: systemctl stop, a package upgrade) that arrives while a
// receipt prints at the printer's own pace lets that receipt finish: paid,
// closed, recorded and answered; then the link ends with 0. Nothing is left
// for the next start to cancel.
TEST(StopTest, AStopDuringAPacedReceiptLetsItFinishAndEndsWithZero) {
  LinkInstallation shop({"--pace", "--print-ms", "40"});
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  std::vector<std::string> sales;
  for (int line = 1; line <= 12; ++line) {
    sales.push_back(std::to_string(4100 + line) + ",0,Stop-" + std::to_string(line) + ",1.00,1");
  }
  const std::size_t before = shop.Printer().Printed("request").size();
  shop.Drop("ABC_1.csv", ReceiptCsv(sales));
  // Under way: its fiscal receipt is open (command 48) and not yet closed.
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] {
        const auto requests = shop.Printer().Printed("request");
        for (std::size_t i = before; i < requests.size(); ++i) {
          if (requests[i].at("cmd") == 48 && !requests[i].value("refused", false)) return true;
        }
        return false;
      },
      30s))
      << shop.Output();
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(60s), 0) << shop.Output();

  EXPECT_EQ(shop.Answer("ABC_1.ok"), "12.00") << shop.Output();
  EXPECT_FALSE(shop.Answer("ABC_1.err").has_value());
  EXPECT_FALSE(shop.Answer("Comm.err").has_value());
  const auto receipts = shop.Printer().Printed("fiscal_receipt");
  ASSERT_EQ(receipts.size(), 1u);
  for (const auto& line : receipts[0].at("lines")) EXPECT_FALSE(line.value("cancelled", false)) << receipts[0].dump();
  EXPECT_EQ(receipts[0].at("total"), "12.00") << receipts[0].dump();
  EXPECT_TRUE(shop.Printer().State()["fiscal_receipt"].is_null()) << "no receipt left open";
  EXPECT_EQ(shop.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(shop.Scalar("select count(*) from sales where ind_storno = 'N'"), "12");
  EXPECT_EQ(shop.Output().find("invalid database handle"), std::string::npos) << shop.Output();
}

}  // namespace
}  // namespace kalvento::e2e
