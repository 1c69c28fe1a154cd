// A day close whose books differ, on the real Brovinta and fp550-sim: the
// close's answer says so, the status keeps the attention across a restart
// of the link, and command 310 (an operator has seen it) ends it for good.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// Reads the file afresh on each call, so it can be polled. Parsing is told not to throw: a
// missing, empty or half-written file gives a value that is no object, and the caller gets an
// empty object, just as before the first day close.
sim::Json LastDayClose(const LinkInstallation& shop) {
  std::ifstream in(shop.LogsDir() + "/LINK_status.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const sim::Json json = sim::Json::parse(text.str(), nullptr, false);
  return json.is_object() && json.contains("last_day_close") ? json["last_day_close"] : sim::Json::object();
}

// False also when there is no file or no day close yet, so only true proves that the link wrote
// something.
bool Attention(const LinkInstallation& shop) { return LastDayClose(shop).value("attention", false); }

// The old link must be gone, with exit code 0, before the next one starts on the same
// installation. A failed ASSERT leaves this function only, not the test that called it.
void Restart(LinkInstallation& shop) {
  shop.Signal(SIGTERM);
  ASSERT_EQ(shop.WaitExit(20s), 0) << shop.Output();
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
}

TEST(DayBooksAttentionTest, ADifferenceWaitsForAnOperatorAcrossARestart) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  shop.Printer().Control(R"({"receipt_by_hand":700})");  // 7.00 sold on the printer's own keys
  shop.Drop("ABC_2.csv", ReceiptCsv({"1003,0,So,5.00,1"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_2.ok")) << shop.Output();

  shop.Drop("CMD_1.csv", "90,\r\n");
  ASSERT_TRUE(shop.WaitForAnswer("CMD_1.ok", 30s)) << shop.Output();
  const std::string answer = shop.Answer("CMD_1.ok").value_or("");
  // rfind with position 0 is a prefix test: the lines with the amounts follow this first one.
  EXPECT_EQ(answer.rfind("day 000001 closed: books differ (UKUPNO, PDV0, FISKALNI_BR)\r\n", 0), 0u) << answer;
  // The printer counts 45.00 + 7.00 + 5.00 = 57.00, the database only the two dropped receipts,
  // 50.00.
  EXPECT_NE(answer.find("UKUPNO: stampac 57.00, baza 50.00 (7.00)."), std::string::npos) << answer;
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return Attention(shop); }, 5s)) << LastDayClose(shop).dump(2);

  Restart(shop);
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return Attention(shop); }, 5s)) << LastDayClose(shop).dump(2);
  // One copy for the checks below, so that they all speak of the same state of the file.
  const sim::Json kept = LastDayClose(shop);
  EXPECT_EQ(kept["zet_id"], "000001");
  EXPECT_EQ(kept["books"], "differ");
  EXPECT_NE(kept.value("note", "").find("UKUPNO"), std::string::npos) << kept.dump(2);
  const auto status = shop.RunProgram({"--status"});
  EXPECT_NE(status.output.find("day 000001 closed: books differ"), std::string::npos) << status.output;
  EXPECT_NE(status.output.find("ATTENTION, not acknowledged"), std::string::npos) << status.output;

  shop.Drop("CMD_2.csv", "310,\r\n");
  ASSERT_TRUE(shop.WaitForAnswer("CMD_2.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("CMD_2.ok"), "day 000001: difference acknowledged");
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return !Attention(shop); }, 5s)) << LastDayClose(shop).dump(2);
  EXPECT_EQ(shop.Scalar("select recon_ack from zets where zet_id = '000001'"), "D");

  Restart(shop);
  // If the day close were missing, the lookup would give null and the comparison would fail.
  EXPECT_EQ(LastDayClose(shop)["books"], "differ") << "the day's outcome stays, its attention does not";
  EXPECT_FALSE(Attention(shop)) << LastDayClose(shop).dump(2);
  // A repeated 310 gets the same answer as the first, even from a restarted link.
  shop.Drop("CMD_3.csv", "310,\r\n");
  ASSERT_TRUE(shop.WaitForAnswer("CMD_3.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("CMD_3.ok"), "day 000001: difference acknowledged");

  // The next day agrees: its close says so and asks for nothing.
  shop.Drop("ABC_3.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_3.ok")) << shop.Output();
  shop.Drop("CMD_4.csv", "90,\r\n");
  ASSERT_TRUE(shop.WaitForAnswer("CMD_4.ok", 30s)) << shop.Output();
  EXPECT_EQ(shop.Answer("CMD_4.ok"), "day 000002 closed: books agree");
  // Day 000001 did differ, but once day 000002 has closed in agreement, 310 finds nothing to
  // acknowledge.
  shop.Drop("CMD_5.csv", "310,\r\n");
  ASSERT_TRUE(shop.WaitForAnswer("CMD_5.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("CMD_5.ok"), "no difference waits for acknowledgement");

  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(20s), 0);
}

}  // namespace
}  // namespace kalvento::e2e
