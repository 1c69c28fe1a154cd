// A receipt file printed on the simulated printer: the commands it sends, the
// rows it leaves and the answer it gives.
#include <gtest/gtest.h>

#include "LinkRig.h"

namespace kalvento::testing {
namespace {

// Command number and data of each request from index `from` of the journal.
std::vector<std::pair<int, std::string>> RequestsFrom(const LinkRig& rig, std::size_t from) {
  std::vector<std::pair<int, std::string>> requests;
  const auto journal = rig.Requests();
  for (std::size_t i = from; i < journal.size(); ++i) {
    requests.emplace_back(static_cast<int>(journal[i].At("cmd").AsInt()), journal[i].At("data").AsString());
  }
  return requests;
}

std::vector<int> CommandsFrom(const LinkRig& rig, std::size_t from) {
  std::vector<int> commands;
  for (const auto& [command, data] : RequestsFrom(rig, from)) commands.push_back(command);
  return commands;
}

// The printer's letter of tax group 0 as the journal shows it (UTF-8 of the
// Windows-1250 byte 0xC0).
const std::string kGroup0Letter = "\xC5\x94";

class ReceiptPrintingTest : public ::testing::Test {
 protected:
  ReceiptPrintingTest() { rig_.Start(); }

  LinkRig rig_;
};

TEST_F(ReceiptPrintingTest, TwoNewArticlesSendTheFullCommandSequence) {
  rig_.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "1"}, {"1002", "0", "Mleko", "120.50", "1"}, EndLine()});
  const std::size_t before = rig_.Requests().size();

  rig_.Work().HandleReceiptFile("ABC_1.mlx");

  EXPECT_EQ(CommandsFrom(rig_, before),
            (std::vector<int>{33, 62, 102, 43, 107, 107, 48, 52, 52, 74, 76, 103, 33, 53, 76, 103, 56, 76, 76}));
  const auto requests = RequestsFrom(rig_, before);
  EXPECT_EQ(requests[2].second, "1,4719,");
  EXPECT_EQ(requests[3].second, "9");
  EXPECT_EQ(requests[4].second, "P" + kGroup0Letter + "2,45.00,Hleb");
  EXPECT_EQ(requests[5].second, "P" + kGroup0Letter + "3,120.50,Mleko");
  EXPECT_EQ(requests[7].second, "S2");
  EXPECT_EQ(requests[8].second, "S3");
  EXPECT_EQ(requests[13].second, "P165.50");

  EXPECT_EQ(rig_.Answer("ABC_1.ok"), "165.50");
  EXPECT_FALSE(std::filesystem::exists(rig_.InboundDir() + "/ABC_1.mlx"));
  EXPECT_EQ(rig_.Scalar("select count(*) from sales where bon_id = 1"), "2");
  EXPECT_EQ(rig_.Scalar("select count(*) from payments where bon_id = 1"), "1");
  EXPECT_EQ(rig_.Scalar("select pay_1 from payments"), "165.50");
  EXPECT_EQ(rig_.Scalar("select count(*) from arts"), "2");
  ExpectJournalMatchesDatabase(rig_);
}

}  // namespace
}  // namespace kalvento::testing
