// The work pass and the start-up recovery, seen from outside: files dropped
// into the inbound folder of a running Brovinta, answers and the simulated
// printer's journal read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// Commands the printer carried out, from journal entry `from` on.
std::vector<int> Commands(LinkInstallation& shop, std::size_t from = 0) {
  std::vector<int> commands;
  const auto requests = shop.Printer().Printed("request");
  for (std::size_t i = from; i < requests.size(); ++i) {
    if (!requests[i].value("refused", false)) commands.push_back(requests[i].at("cmd").get<int>());
  }
  return commands;
}

std::ptrdiff_t FirstIndex(const std::vector<int>& commands, int command) {
  const auto found = std::find(commands.begin(), commands.end(), command);
  return found == commands.end() ? -1 : found - commands.begin();
}

std::int64_t ModifiedNs(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

class WorkPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.Start();
    ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
  }
  // While the link is stopped no pass runs: files dropped meanwhile are
  // all in the folder when the next pass lists it.
  template <typename Drops>
  void DropTogether(Drops drops) {
    shop_.Signal(SIGSTOP);
    drops();
    shop_.Signal(SIGCONT);
  }

  LinkInstallation shop_;
};

TEST_F(WorkPassTest, CommandsGoFirstThenReceiptsThenTexts) {
  const std::size_t before = shop_.Printer().Printed("request").size();
  DropTogether([&] {
    shop_.Drop("TXT_3.mlx", LinkInstallation::ConvertedPacket("TXT_3.csv", "\"Hvala na poseti\"\r\n"));
    shop_.Drop("ABC_1.mlx", LinkInstallation::ConvertedPacket("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"})));
    shop_.Drop("CMD_2.csv", "70\r\n");  // 70: beep (printer command 80)
  });
  ASSERT_TRUE(shop_.WaitForAnswer("TXT_3.ok")) << shop_.Output();
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_1.ok"));
  ASSERT_TRUE(shop_.WaitForAnswer("CMD_2.ok"));
  EXPECT_EQ(shop_.Answer("ABC_1.ok"), "90.00");

  const auto commands = Commands(shop_, before);
  const auto beep = FirstIndex(commands, 80);
  const auto receipt = FirstIndex(commands, 48);
  const auto text = FirstIndex(commands, 38);
  ASSERT_GE(beep, 0);
  EXPECT_LT(beep, receipt);
  EXPECT_LT(receipt, text);
  // Handled files are gone; so is the converted command file.
  EXPECT_EQ(shop_.InboundListing(), std::vector<std::string>{});
}

TEST_F(WorkPassTest, PacketExtensionInAnyCaseIsTakenAndOtherNamesAreLeftAlone) {
  const std::string receipt = LinkInstallation::ConvertedPacket("abc_7.csv", ReceiptCsv({"2001,0,Mleko,99.90,1"}));
  shop_.Drop("abc_7.MLX", receipt);
  shop_.Drop("Racun.mlx", receipt);
  ASSERT_TRUE(shop_.WaitForAnswer("abc_7.ok")) << shop_.Output();
  EXPECT_EQ(shop_.Answer("abc_7.ok"), "99.90");
  EXPECT_FALSE(shop_.Waiting("abc_7.MLX"));
  EXPECT_FALSE(shop_.Waiting("abc_7.mlx"));

  ASSERT_TRUE(shop_.WaitReady());  // one more whole pass
  EXPECT_TRUE(shop_.Waiting("Racun.mlx"));
  EXPECT_FALSE(shop_.Answer("Racun.ok").has_value());
  EXPECT_FALSE(shop_.Answer("Racun.err").has_value());
  EXPECT_EQ(shop_.Printer().Printed("fiscal_receipt").size(), 1u);
}

TEST_F(WorkPassTest, AFileStillOpenForWritingWaitsWithEverythingListedAfterIt) {
  std::vector<std::string> names;
  int writer = -1;
  DropTogether([&] {
    for (int i = 11; i <= 15; ++i) {
      names.push_back("ABC_" + std::to_string(i) + ".csv");
      shop_.Drop(names.back(), ReceiptCsv({std::to_string(3000 + i) + ",0,Artikal-" + std::to_string(i) + ",1.00,1"}));
    }
    // The order the link will meet them in; the middle one is still being
    // written by its producer.
    names = shop_.InboundListing();
    ASSERT_EQ(names.size(), 5u);
    writer = ::open((shop_.InboundDir() + "/" + names[2]).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
  });
  const auto answer = [](const std::string& name) { return name.substr(0, name.size() - 4) + ".ok"; };

  ASSERT_TRUE(shop_.WaitForAnswer(answer(names[0]))) << shop_.Output();
  ASSERT_TRUE(shop_.WaitForAnswer(answer(names[1])));
  std::this_thread::sleep_for(1500ms);  // three passes
  for (std::size_t i = 2; i < names.size(); ++i) {
    EXPECT_TRUE(shop_.Waiting(names[i])) << names[i];
    EXPECT_FALSE(shop_.Answer(answer(names[i])).has_value()) << names[i];
  }

  ::close(writer);
  for (std::size_t i = 2; i < names.size(); ++i) EXPECT_TRUE(shop_.WaitForAnswer(answer(names[i]))) << names[i];
  EXPECT_EQ(shop_.Printer().Printed("fiscal_receipt").size(), 5u);
}

TEST_F(WorkPassTest, AFileOfUnknownExtensionIsAnsweredAndEndsThePass) {
  DropTogether([&] {
    shop_.Drop("ABC_5.doc", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
    shop_.Drop("TXT_9.csv", "\"Posle greske\"\r\n");
  });
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_5.err")) << shop_.Output();
  EXPECT_EQ(shop_.Answer("ABC_5.err"), "Pogresna ekstenzija file-a: " + shop_.InboundDir() + "/ABC_5.doc");
  EXPECT_FALSE(shop_.Waiting("ABC_5.doc"));
  EXPECT_FALSE(shop_.Waiting("ABC_5.mlx"));

  // The text waited for the next pass, half a second after the first ended.
  ASSERT_TRUE(shop_.WaitForAnswer("TXT_9.ok"));
  EXPECT_GE(ModifiedNs(shop_.AnswerDir() + "/TXT_9.ok") - ModifiedNs(shop_.AnswerDir() + "/ABC_5.err"), 400'000'000);
  EXPECT_TRUE(shop_.Printer().Printed("fiscal_receipt").empty());
}

// --- Start-up recovery ---------------------------------------------------------

// Packets still under their own names were never begun (the link claims a
// request before it acts on it): they are the first pass's work, however
// many there are. What a stopped link had begun is tested in
// InboundFaultsTest.
TEST(StartupRecoveryTest, WaitingPacketsAreNewWorkForTheFirstPass) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
  shop.Drop("ABC_21.mlx", LinkInstallation::ConvertedPacket("ABC_21.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"})));
  shop.Drop("ABC_22.mlx", LinkInstallation::ConvertedPacket("ABC_22.csv", ReceiptCsv({"1002,0,So,30.00,1"})));
  shop.Drop("TXT_23.mlx", LinkInstallation::ConvertedPacket("TXT_23.csv", "\"Stari tekst\"\r\n"));
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  for (const char* answer : {"ABC_21.ok", "ABC_22.ok", "TXT_23.ok"}) EXPECT_TRUE(shop.WaitForAnswer(answer)) << answer;

  EXPECT_EQ(shop.InboundListing(), std::vector<std::string>{});
  EXPECT_EQ(shop.Answer("ABC_21.ok"), "45.00");
  EXPECT_EQ(shop.Answer("ABC_22.ok"), "30.00");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 2u);
  EXPECT_EQ(shop.Printer().Printed("nonfiscal_receipt").size(), 1u);
}

TEST(StartupRecoveryTest, OneWaitingReceiptIsPrintedAndAnswered) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
  shop.Drop("ABC_31.mlx", LinkInstallation::ConvertedPacket("ABC_31.csv", ReceiptCsv({"1001,0,Hleb,45.00,3"})));
  shop.Start();
  ASSERT_TRUE(shop.WaitForAnswer("ABC_31.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_31.ok"), "135.00");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
  EXPECT_EQ(shop.Scalar("select count(*) from sales"), "1");
}

}  // namespace
}  // namespace kalvento::e2e
