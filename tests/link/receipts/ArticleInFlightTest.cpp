// A stop while the link changes the printer's article memory: the printer
// took the change (a new PLU) and the link stopped before arts recorded it.
// The next start's article check must not take that for a broken article
// memory (a Z report the shop did not ask for, every article wiped): arts is
// settled from what the printer holds, and the receipt goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// Two new articles are programmed with one commit between them: the first's
// arts row and the record of the second commit together, before the
// second's request goes out. Killed on either side of that commit, the next
// start finds the first article in the printer and settles arts by it; the
// second, never sent, is programmed when the receipt is printed again.
TEST(ArticleInFlightTest, AKillBetweenTwoNewArticlesLeavesTheFirstSettledAndTheSecondToDo) {
  struct Case {
    const char* name;
    bool beforeTheCommit;  // else just before the second article's request
  };
  const Case cases[] = {
      {"killed as the first article's reply came back", true},
      {"killed just before the second article's request", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
    const bool killed = rig.KilledBefore(107, c.beforeTheCommit ? 0 : 2, [&c](LinkRig& link) {
      if (c.beforeTheCommit) {
        // The connection's gate runs before every statement and
        // transaction: the first after the first 107 opens the commit that
        // carries its arts row.
        const std::size_t from = link.Line().Commands().size();
        link.Connection().SetStatementGate([&link, from] {
          const auto& commands = link.Line().Commands();
          if (std::count(commands.begin() + static_cast<std::ptrdiff_t>(from), commands.end(), 107) == 1) {
            std::_Exit(77);  // as KilledBefore's child ends when killed
          }
        });
      }
      link.RunPass();
    });
    ASSERT_TRUE(killed);
    rig.Start();
    ASSERT_EQ(rig.FP().GetArticleCount(), 1);

    rig.CommonLink().SyncArticles();
    EXPECT_TRUE(rig.Printer().Printed("report").empty()) << "a Z report nobody asked for";
    EXPECT_TRUE(rig.Operator().History().empty()) << rig.Operator().History().front().text;
    EXPECT_EQ(rig.Scalar("select list(plu_id) from arts"), "2");
    EXPECT_EQ(rig.Scalar("select count(*) from vle where vle_key = 'PluUToku'"), "0");
    EXPECT_EQ(rig.CommonLink().ExpectedArticleCount(), rig.FP().GetArticleCount());

    rig.RecoverAtStart();
    rig.RunPass();
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
    EXPECT_EQ(rig.FP().GetArticleCount(), 2) << "an article programmed twice";
    EXPECT_EQ(rig.Scalar("select list(plu_id) from (select plu_id from arts order by plu_id)"), "2,3");
    ExpectEachReceiptOnce(rig, {kFirstReceipt});
  }
}

}  // namespace
}  // namespace kalvento::testing
