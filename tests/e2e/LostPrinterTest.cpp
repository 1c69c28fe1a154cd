// A printer that goes away, seen from outside on the real Brovinta and
// fp550-sim: its device vanishing while the link is idle (a USB adapter
// pulled out: the simulator that provides the terminal stops), a link started
// before its device is there, and a printer switched off while no file
// arrives, which the idle printer question finds. None of them may leave a
// link that says all is well and prints nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

std::string State(const LinkInstallation& shop) {
  std::ifstream in(shop.LogsDir() + "/LINK_status.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const sim::Json json = sim::Json::parse(text.str(), nullptr, false);
  return json.is_object() ? json.value("state", std::string()) : std::string();
}

bool WaitForState(const LinkInstallation& shop, const std::string& state, std::chrono::milliseconds timeout) {
  return LinkInstallation::WaitUntil([&] { return State(shop) == state; }, timeout);
}

std::string LinkLog(const LinkInstallation& shop) {
  std::ifstream in(shop.LogsDir() + "/LINK_log.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LostPrinterTest, ADeviceGoneWhileIdleEndsTheLinkWithCommErrAndTheNextStartPrints) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  // The adapter is pulled out and plugged in again while nothing prints: the
  // link still holds the old terminal, which now only fails.
  shop.Printer().Restart();
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  EXPECT_EQ(shop.WaitExit(60s), 1) << shop.Output();
  EXPECT_TRUE(shop.Answer("Comm.err").has_value()) << ::testing::PrintToString(shop.AnswerNames());
  EXPECT_FALSE(shop.Answer("ABC_1.err").has_value()) << shop.Answer("ABC_1.err").value_or("");
  EXPECT_EQ(State(shop), "printer lost") << shop.Output() << LinkLog(shop);
  EXPECT_NE(shop.Output().find("MSG - 1001"), std::string::npos) << shop.Output();

  // What its service does next: start it again, on the device as it is now.
  shop.Start();
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok", 60s)) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_1.ok"), "45.00");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
}

TEST(LostPrinterTest, ALinkStartedBeforeItsDeviceWaitsForItAndSaysSo) {
  LinkInstallation shop;
  shop.Printer().Stop();  // no terminal at the device's path yet
  shop.Start();
  ASSERT_TRUE(WaitForState(shop, "waiting for port", 30s)) << shop.Output();
  const auto waiting = shop.RunProgram({"--status"});
  EXPECT_EQ(waiting.status, 4) << waiting.output;
  EXPECT_NE(waiting.output.find("PRINTER IS LOST"), std::string::npos) << waiting.output;
  EXPECT_NE(waiting.output.find("Link ceka port stampaca"), std::string::npos) << waiting.output;
  // It waits instead of ending (which would only make its service start
  // it again and again), and says so once.
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(shop.Running()) << shop.Output();
  const std::string log = LinkLog(shop);
  const std::string said = "Link ceka port stampaca";
  const std::size_t first = log.find(said);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(said, first + 1), std::string::npos) << log;

  shop.Printer().Restart();
  ASSERT_TRUE(shop.WaitReady(60s)) << shop.Output();
  const auto running = shop.RunProgram({"--status"});
  EXPECT_EQ(running.status, 0) << running.output;
}

TEST(LostPrinterTest, APrinterSwitchedOffWhileIdleIsPrinterLostUntilItAnswersAgain) {
  LinkInstallation shop;
  shop.AppendSettings("[Status]\nPrinterCheck=1\n");
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  shop.Printer().Control(R"({"power":"off"})");
  ASSERT_TRUE(WaitForState(shop, "printer lost", 30s)) << shop.Output();
  const auto lost = shop.RunProgram({"--status"});
  EXPECT_EQ(lost.status, 4) << lost.output;
  EXPECT_TRUE(shop.Running());  // nothing to answer "Comm.err" for yet

  shop.Printer().Control(R"({"power":"on"})");
  ASSERT_TRUE(WaitForState(shop, "idle", 30s)) << shop.Output();
  EXPECT_EQ(shop.RunProgram({"--status"}).status, 0);
  shop.Drop("ABC_2.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_2.ok")) << shop.Output();
}

TEST(LostPrinterTest, TheIdleQuestionNeverRunsDuringAPass) {
  LinkInstallation shop({"--pace", "--print-ms", "80"});
  shop.AppendSettings("[Status]\nPrinterCheck=1\n");
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  std::vector<std::string> sales;
  for (int line = 1; line <= 25; ++line) {
    sales.push_back(std::to_string(4200 + line) + ",0,Pitanje-" + std::to_string(line) + ",1.00,1");
  }
  const std::size_t before = shop.Printer().Printed("request").size();
  shop.Drop("ABC_3.csv", ReceiptCsv(sales));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_3.ok", 120s)) << shop.Output();
  // The question comes back once the link is idle again.
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] {
        const auto requests = shop.Printer().Printed("request");
        return !requests.empty() && requests.back().at("cmd") == 62;
      },
      30s));

  // The receipt's commands, from its opening to its closing, with no clock
  // question between them (the receipt took longer than the interval).
  const auto requests = shop.Printer().Printed("request");
  std::size_t open = 0;
  std::size_t close = 0;
  for (std::size_t i = before; i < requests.size(); ++i) {
    if (requests[i].at("cmd") == 48 && open == 0) open = i;
    if (requests[i].at("cmd") == 56) close = i;
  }
  ASSERT_GT(open, 0u);
  ASSERT_GT(close, open);
  for (std::size_t i = open; i <= close; ++i) EXPECT_NE(requests[i].at("cmd"), 62) << i;
}

}  // namespace
}  // namespace kalvento::e2e
