// Receipt files a stopped link had claimed (renamed to ".<name>.claimed")
// meet, at the next start, what the database still holds of an earlier
// receipt: each file is printed at most once and answered exactly once.
#include <gtest/gtest.h>

#include <filesystem>

#include "LinkRig.h"

namespace kalvento::testing {
namespace {

const FileLine kBread{"1001", "0", "Hleb", "45.00", "1"};
const FileLine kMilk{"1002", "0", "Mleko", "120.50", "1"};

std::string Claimed(const std::string& request) { return "." + request + ".claimed"; }

// Loads ABC_1 into curr_abc as the work form does just before it prints,
// and stops there.
void StopWithFirstReceiptLoaded(LinkRig& rig) {
  rig.DropReceipt("ABC_1.mlx", {kBread, EndLine()});
  rig.Work().LoadReceiptFile("ABC_1.mlx");
  rig.Stop();
}

TEST(ClaimedReceiptAtStartTest, TheClaimOfTheLoadedReceiptIsDroppedAndItPrintsOnce) {
  LinkRig rig;
  rig.Start();
  StopWithFirstReceiptLoaded(rig);
  // The stop fell after the lines were stored, before the claim was removed.
  rig.DropReceipt(Claimed("ABC_1.mlx"), {kBread, EndLine()});
  rig.Start();

  rig.RecoverAtStart();
  rig.RunPass();

  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb"}}});
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "45.00");
  EXPECT_TRUE(std::filesystem::is_empty(rig.InboundDir()));
}

TEST(ClaimedReceiptAtStartTest, AnotherClaimedReceiptWaitsForTheLoadedOneAndThenPrints) {
  LinkRig rig;
  rig.Start();
  StopWithFirstReceiptLoaded(rig);
  rig.DropReceipt(Claimed("ABC_2.mlx"), {kMilk, EndLine()});
  rig.Start();

  rig.RecoverAtStart();
  rig.RunPass();

  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb"}}, {"ABC_2.mlx", {"Mleko"}}});
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "45.00");
  EXPECT_EQ(rig.Answer("ABC_2.ok"), "120.50");
  EXPECT_TRUE(std::filesystem::is_empty(rig.InboundDir()));
}

TEST(ClaimedReceiptAtStartTest, SeveralClaimedReceiptsAreEachAnsweredAndNonePrinted) {
  LinkRig rig;
  rig.Start();
  rig.Stop();
  rig.DropReceipt(Claimed("ABC_1.mlx"), {kBread, EndLine()});
  rig.DropReceipt(Claimed("ABC_2.mlx"), {kMilk, EndLine()});
  rig.Start();

  rig.RecoverAtStart();
  rig.RunPass();

  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb"}}, {"ABC_2.mlx", {"Mleko"}}});
  for (const char* answer : {"ABC_1.err", "ABC_2.err"}) {
    EXPECT_EQ(rig.Answer(answer), "Racun nije stampan: vise nedovrsenih racuna pri pokretanju linka") << answer;
  }
  EXPECT_TRUE(rig.Printer().Printed("fiscal_receipt").empty());
  EXPECT_TRUE(std::filesystem::is_empty(rig.InboundDir()));
}

}  // namespace
}  // namespace kalvento::testing
