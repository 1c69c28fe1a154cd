// A stop while the link changes the printer's article memory: the printer
// took the change (a new PLU) and the link stopped before arts recorded it.
// The next start's article check must not take that for a broken article
// memory (a Z report the shop did not ask for, every article wiped): arts is
// settled from what the printer holds, and the receipt goes on.
#include <gtest/gtest.h>

#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

TEST(ArticleInFlightTest, AStopAfterTheNewArticleWasTakenClosesNoDayAndWipesNothing) {
  struct Case {
    const char* name;
    int occurrence;    // of the 107 whose reply is lost
    const char* arts;  // plu_id of the arts rows after the next start's check
  };
  const Case cases[] = {
      {"the first new article", 1, "2"},
      {"the second new article", 2, "2,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
    // The printer programs the article; its reply never comes back.
    rig.Line().CutAtCommand(107, c.occurrence, true);
    rig.RunPass();
    ASSERT_TRUE(rig.Line().IsCut());
    rig.Stop();
    rig.Start();
    ASSERT_EQ(rig.FP().GetArticleCount(), c.occurrence);

    rig.CommonLink().SyncArticles();
    EXPECT_TRUE(rig.Printer().Printed("report").empty()) << "a Z report nobody asked for";
    EXPECT_TRUE(rig.Operator().History().empty()) << rig.Operator().History().front().text;
    EXPECT_EQ(rig.Scalar("select list(plu_id) from (select plu_id from arts order by plu_id)"), c.arts);
    EXPECT_EQ(rig.Scalar("select count(*) from vle where vle_key = 'PluUToku'"), "0");
    EXPECT_EQ(rig.CommonLink().ExpectedArticleCount(), rig.FP().GetArticleCount());

    rig.RecoverAtStart();
    rig.RunPass();
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
    EXPECT_EQ(rig.FP().GetArticleCount(), 2) << "an article programmed twice";
    ExpectEachReceiptOnce(rig, {kFirstReceipt});
  }
}

}  // namespace
}  // namespace kalvento::testing
