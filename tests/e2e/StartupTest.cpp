// Brovinta's start and stop as a process: one instance, the start-up checks
// that end it and those that only warn, and the stop by signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

TEST(StartupTest, ASecondStartEndsWithZeroAndTheFirstComesToTheFrontAndStays) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  const pid_t second = shop.Spawn();
  EXPECT_EQ(LinkInstallation::WaitPid(second, 15s), 0);
  EXPECT_TRUE(LinkInstallation::WaitUntil(
      [&] { return shop.Output().find("BrovintaFocus - link vec radi") != std::string::npos; }, 5s))
      << shop.Output();
  EXPECT_TRUE(shop.Running());
  EXPECT_TRUE(shop.WaitReady());
}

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
  std::filesystem::create_directories(shop.InboundDir());
  shop.Drop("CMD_1.csv", "80\r\n");
  shop.Start();
  EXPECT_EQ(shop.WaitExit(60s), 1) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1001"), std::string::npos) << shop.Output();
  EXPECT_TRUE(shop.Waiting("CMD_1.csv"));
  EXPECT_TRUE(shop.AnswerNames().empty());
}

TEST(StartupTest, ANonFiscalisedPrinterShowsMessage6AndTheLinkWorks) {
  LinkInstallation shop({"--not-fiscalised"});
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  EXPECT_NE(shop.Output().find("MSG - 1006"), std::string::npos) << shop.Output();
}

TEST(StartupTest, ADatabaseOfAnotherVersionShowsMessage5AndEnds) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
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

TEST(StartupTest, AMissingDatabaseIsReplacedByTheCleanOne) {
  LinkInstallation shop;
  ASSERT_FALSE(std::filesystem::exists(shop.DbPath()));
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  EXPECT_EQ(shop.Scalar("select vle_value from vle where vle_key = 'DB_Version'"), "300");
}

}  // namespace
}  // namespace kalvento::e2e
