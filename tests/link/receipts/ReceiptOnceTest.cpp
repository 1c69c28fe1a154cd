// A printed receipt whose archive the database refuses, a stop between a
// receipt's archive and its answer, and a printer whose receipt state cannot
// be read at start: every receipt file is still printed at most once and
// answered exactly once.
#include <gtest/gtest.h>

#include "DatabaseFaults.h"
#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

std::size_t FiscalReceipts(LinkRig& rig) { return rig.Printer().Printed("fiscal_receipt").size(); }

// The printer closed ABC_1, the database refused to archive it (and, in some
// cases, to record its answer). At the next start the database is back, or
// still refusing, or refusing exactly once more. The receipt is answered
// ".ok" once, never ".err", and never printed again; once the database takes
// the rows they are archived, and the next receipt prints.
TEST(ArchiveRefusedTest, PrintedReceiptIsAnsweredOnceAndNeverPrintedAgain) {
  enum class AtRestart { Back, StillRefusing, RefusingOnceMore };
  struct Case {
    const char* name;
    std::vector<std::string> refused;
    AtRestart atRestart;
  };
  const Case cases[] = {
      {"archive refused; back at the restart", {"sales"}, AtRestart::Back},
      {"archive refused; still refusing at the restart", {"sales"}, AtRestart::StillRefusing},
      {"archive refused; refusing once more at the restart", {"sales"}, AtRestart::RefusingOnceMore},
      {"archive and answer refused; back at the restart", {"sales", "owed_answers"}, AtRestart::Back},
      {"archive and answer refused; still refusing", {"sales", "owed_answers"}, AtRestart::StillRefusing},
      {"archive and answer refused; once more", {"sales", "owed_answers"}, AtRestart::RefusingOnceMore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    {
      DatabaseFaults faults(rig.Connection());
      for (const std::string& table : c.refused) faults.Refuse(table);
    }
    rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
    rig.RunPass();
    EXPECT_EQ(FiscalReceipts(rig), 1u);
    // Its ".ok" goes out with the transaction that lets go of its lines, which
    // needs no owed row.
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
    EXPECT_FALSE(rig.Answer("ABC_1.err").has_value());
    EXPECT_EQ(rig.Scalar("select count(*) from curr_sales"), "2") << "the rows wait in the current tables";

    rig.Stop();
    rig.Start();
    DatabaseFaults faults(rig.Connection());
    if (c.atRestart != AtRestart::StillRefusing) faults.Disarm();
    if (c.atRestart == AtRestart::RefusingOnceMore) faults.Arm(1);
    rig.RecoverAtStart();
    rig.RunPass();
    EXPECT_EQ(FiscalReceipts(rig), 1u) << "printed again";
    EXPECT_FALSE(rig.Answer("ABC_1.err").has_value());
    if (c.atRestart == AtRestart::StillRefusing) {
      // A receipt sent meanwhile is not printed on top of the one left.
      PrintSecondReceipt(rig);
      EXPECT_EQ(FiscalReceipts(rig), 1u);
      EXPECT_TRUE(rig.Answer("ABC_2.err").value_or("").starts_with("Racun nije stampan")) << "ABC_2";
      std::filesystem::remove(rig.AnswerDir() + "/ABC_2.err");
      faults.Disarm();
      rig.RunPass();
    }
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
    PrintSecondReceipt(rig);
    ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
  }
}

// Makes the commit of every transaction that lets go of a receipt's lines
// (deletes from curr_abc) fail, as a full disk would, while armed. The
// sequence is not transactional, so arming and disarming take effect at once.
class ReleaseCommitRefusal {
 public:
  explicit ReleaseCommitRefusal(TFormConnection& connection) : query_(connection) {
    query_.Exec("create sequence refuse_release_commits");
    query_.Exec(
        "create trigger mark_release for curr_abc_rows active before delete as"
        " begin rdb$set_context('USER_TRANSACTION', 'released', '1'); end");
    query_.Exec(
        "create trigger refuse_release_commit active on transaction commit as"
        " begin"
        "   if (rdb$get_context('USER_TRANSACTION', 'released') = '1'"
        "       and gen_id(refuse_release_commits, 0) > 0)"
        "     then exception fault_injected 'kvar baze (test): commit';"
        " end");
  }
  void Arm(bool armed) {
    query_.SelectFirst(std::string("select gen_id(refuse_release_commits, ") + (armed ? "1" : "-1") +
                       ") from rdb$database");
  }

 private:
  SqlQuery query_;
};

// The printed receipt's archive cannot commit for several passes: its ".ok"
// goes out once, with the first attempt, and is not written again by the
// attempts of the following passes nor by the one that succeeds.
TEST(ArchiveRefusedTest, ARetriedArchiveDoesNotAnswerTheReceiptAgain) {
  LinkRig rig;
  rig.Start();
  DatabaseFaults faults(rig.Connection());  // its exception
  ReleaseCommitRefusal refusal(rig.Connection());
  refusal.Arm(true);
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.RunPass();
  ASSERT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  const auto firstWrite = rig.AnswerWrite("ABC_1.ok");
  for (int pass = 0; pass < 4; ++pass) rig.RunPass();
  EXPECT_EQ(rig.Scalar("select count(*) from curr_abc"), "4") << "the archive was meant to fail";
  EXPECT_EQ(rig.AnswerWrite("ABC_1.ok"), firstWrite) << "answered again while the archive failed";

  refusal.Arm(false);
  rig.RunPass();
  EXPECT_EQ(rig.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(rig.AnswerWrite("ABC_1.ok"), firstWrite) << "answered again by the archive that succeeded";
  EXPECT_EQ(FiscalReceipts(rig), 1u);
  PrintSecondReceipt(rig);
  ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
}

// The link stops after a receipt's end was recorded and before its answer
// was written (here: the answer folder refuses the answer, and the link ends
// as it does then). The next start writes the answer, once.
TEST(AnswerOwedTest, AnswerRecordedWithTheArchiveIsWrittenAtTheNextStart) {
  struct Case {
    const char* name;
    std::vector<FileLine> file;
    const char* refuse;  // a printer fault, if any
    const char* answer;
    std::size_t receipts;  // fiscal receipts on the printer
  };
  const FileLine noPrice{"1001", "0", "Hleb", "0", "1"};
  const Case cases[] = {
      {"printed", {kBread, kMilk, EndLine()}, nullptr, "ABC_1.ok", 1},
      {"cancelled after the second sale was refused",
       {kBread, kMilk, EndLine()},
       R"({"refuse_command":52,"occurrence":2})",
       "ABC_1.err",
       1},
      {"refused before any receipt was opened", {noPrice, EndLine()}, nullptr, "ABC_1.err", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    if (c.refuse != nullptr) rig.Printer().Control(c.refuse);
    rig.DropReceipt("ABC_1.mlx", c.file);
    rig.BlockAnswers(true);
    EXPECT_TRUE(rig.RunPass().has_value()) << "the answer cannot be written";
    rig.Stop();
    rig.BlockAnswers(false);
    EXPECT_TRUE(rig.AnswerNames().empty());

    rig.Start();
    rig.RecoverAtStart();
    EXPECT_EQ(rig.AnswerNames(), std::vector<std::string>{c.answer});
    rig.RunPass();
    ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb", "Mleko"}}});
    EXPECT_EQ(FiscalReceipts(rig), c.receipts);
  }
}

// An answer owed from before a stop is owed to the point-of-sale program
// whatever the printer does at the next start: it is written there also
// when the printer is silent from the first request of the recovery on, or
// is lost when the recovery reads its receipt state.
TEST(AnswerOwedTest, WrittenAtTheNextStartAlsoWhenThePrinterIsSilentOrLost) {
  struct Case {
    const char* name;
    int command;  // the printer falls silent at its first request from here on
  };
  const Case cases[] = {
      {"silent from the first request of the recovery", 39},
      {"lost when the receipt state is read", 76},
  };
  const FileLine noPrice{"1001", "0", "Hleb", "0", "1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Start();
    rig.DropReceipt("ABC_1.mlx", {noPrice, EndLine()});
    rig.BlockAnswers(true);
    EXPECT_TRUE(rig.RunPass().has_value()) << "the answer cannot be written";
    rig.Stop();
    rig.BlockAnswers(false);

    rig.Start();
    ASSERT_EQ(rig.Scalar("select count(*) from owed_answers"), "1");
    rig.Line().CutAtCommand(c.command, 1, false);
    rig.RecoverAtStart();
    EXPECT_TRUE(rig.Line().IsCut());
    EXPECT_TRUE(rig.Answer("ABC_1.err").has_value()) << "owed, and not written";
    EXPECT_EQ(rig.Scalar("select count(*) from owed_answers"), "0");
    EXPECT_FALSE(rig.Answer("ABC_1.ok").has_value());
  }
}

// A printed receipt's ".ok" is written while the transaction that archives
// it is still open, after its last statement: at that instant another
// program sees the lines still in curr_abc, marked "S", and no owed answer.
// A stop there leaves what a printer falling silent after the close leaves,
// which the recovery archives and answers the same, never printing it again
// (the state 2 cases of the recovery tests).
TEST(AnswerBeforeArchiveTest, APrintedReceiptIsAnsweredJustBeforeItsArchiveCommits) {
  LinkRig rig;
  rig.Start();
  std::string seenMeanwhile;
  rig.Answers().SetAnswerListener([&](const std::string& file, const std::string&, bool ok) {
    if (file != "ABC_1.mlx" || !ok) return;
    seenMeanwhile = RunIsql(rig.DbPath(),
                            "select '<' || tax_id || '>' from curr_abc where seq = 0;"
                            "select '[' || count(*) || ']' from owed_answers;")
                        .output;
  });
  rig.DropReceipt("ABC_1.mlx", {kBread, kMilk, EndLine()});
  rig.RunPass();
  EXPECT_NE(seenMeanwhile.find("<S>"), std::string::npos) << seenMeanwhile;
  EXPECT_NE(seenMeanwhile.find("[0]"), std::string::npos) << seenMeanwhile;
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
  EXPECT_EQ(rig.Scalar("select count(*) from curr_abc"), "0");
  EXPECT_EQ(rig.Scalar("select count(*) from sales"), "2");
  EXPECT_EQ(rig.Scalar("select count(*) from owed_answers"), "0");
  ExpectEachReceiptOnce(rig, {kFirstReceipt});
}

// At start the printer's receipt state cannot be read while a receipt it
// may still hold open is in the database: nothing of it is archived, no
// receipt is printed on top of it, and once the state can be read it is
// finished. The file waiting meanwhile is printed after it, or answered
// ".err" without being printed.
TEST(UnreadableStateTest, ReceiptOpenOnThePrinterIsFinishedBeforeAnyOther) {
  for (const int state : {3, 4}) {
    SCOPED_TRACE("state " + std::to_string(state));
    LinkRig rig;
    rig.Start();
    Interrupt(rig, InterruptionAt(state));
    rig.Printer().Control(R"({"refuse_command":76})");
    rig.RecoverAtStart();
    EXPECT_EQ(rig.Scalar("select count(*) from sales"), "0") << "archived while open on the printer";
    EXPECT_NE(rig.Scalar("select count(*) from curr_abc"), "0");

    PrintSecondReceipt(rig);
    rig.RunPass();
    ExpectEachReceiptOnce(rig, {kFirstReceipt, kSecondReceipt});
    EXPECT_EQ(rig.Answer("ABC_1.ok"), "165.50");
    const int after = rig.FP().GetReceiptState();
    EXPECT_TRUE(after == 1 || after == 2) << after;
  }
}

}  // namespace
}  // namespace kalvento::testing
