// The link killed (SIGKILL) at random moments while receipts stream in, and
// started again each time: every sale ends up on the printer and in the
// database exactly once, and every receipt file is answered exactly once —
// also when the kill fell between a receipt's archive and its answer (the
// answer owed is recorded with the archive and written at the next start).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

constexpr int kReceipts = 20;
const std::vector<int> kKillAfterDrop = {3, 8, 12, 16};

std::string FileName(int i) { return "ABC_" + std::to_string(100 + i); }
std::string ArticleName(int i) { return "Kill-" + std::to_string(i); }
std::string Price(int i) { return std::to_string(10 + i) + ".00"; }

unsigned Seed() {
  if (const char* fixed = std::getenv("KALVENTO_KILL_SEED"))
    return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  return std::random_device{}();
}

TEST(KillTest, KilledAtRandomMomentsTheLinkLosesNoSaleAndPrintsNoneTwice) {
  const unsigned seed = Seed();
  SCOPED_TRACE("KALVENTO_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(20, 250);
  std::uniform_int_distribution<int> killDelay(0, 400);

  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  int kills = 0;
  for (int i = 0; i < kReceipts; ++i) {
    shop.Drop(FileName(i) + ".csv",
              ReceiptCsv({std::to_string(5000 + i) + ",0," + ArticleName(i) + "," + Price(i) + ",1"}));
    if (std::find(kKillAfterDrop.begin(), kKillAfterDrop.end(), i) != kKillAfterDrop.end()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(killDelay(random)));
      shop.Kill();
      ++kills;
      shop.Start();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
  }
  ASSERT_EQ(kills, static_cast<int>(kKillAfterDrop.size()));

  // Everything taken, then one more whole pass.
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] {
        for (const std::string& name : shop.InboundListing()) {
          if (name.starts_with("ABC_")) return false;
        }
        return true;
      },
      120s))
      << shop.Output();
  ASSERT_TRUE(shop.WaitReady(60s)) << shop.Output();

  // The printer: each article sold (not cancelled) exactly once.
  std::map<std::string, int> soldOnPrinter;
  const auto receipts = shop.Printer().Printed("fiscal_receipt");
  for (const auto& receipt : receipts) {
    for (const auto& line : receipt.at("lines")) {
      if (!line.value("cancelled", false)) ++soldOnPrinter[line.at("name").get<std::string>()];
    }
  }
  for (int i = 0; i < kReceipts; ++i) {
    SCOPED_TRACE(FileName(i));
    EXPECT_EQ(soldOnPrinter[ArticleName(i)], 1);
    EXPECT_EQ(shop.Scalar("select count(*) from sales where art_id = '" + std::to_string(5000 + i) +
                          "' and ind_storno = 'N'"),
              "1");
    EXPECT_FALSE(shop.Answer(FileName(i) + ".err").has_value()) << *shop.Answer(FileName(i) + ".err");
    EXPECT_EQ(shop.Answer(FileName(i) + ".ok"), Price(i)) << "every receipt answered exactly once";
  }
  EXPECT_FALSE(shop.Answer("Comm.err").has_value());
  EXPECT_EQ(shop.Scalar("select count(*) from owed_answers"), "0");

  // The database holds what the printer holds, and nothing is left half-way.
  EXPECT_EQ(shop.Scalar("select count(*) from payments"), std::to_string(receipts.size()));
  EXPECT_EQ(shop.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(shop.Scalar("select count(*) from curr_sales"), "0");
  EXPECT_EQ(shop.Scalar("select count(*) from curr_payments"), "0");
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(10s), 0);
}

}  // namespace
}  // namespace kalvento::e2e
