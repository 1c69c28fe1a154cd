// The start-up checks and the whole-memory operations of the link, against
// the simulated printer and an embedded database.
#include <gtest/gtest.h>

#include <functional>

#include "NamedMutex.h"
#include "RequestsFixture.h"

namespace kalvento::testing {
namespace {

// Puts the link's start-up checks and its operations on the whole article memory through their
// good and failing paths. The fixture's Article programs an article into the printer and, unless
// told otherwise, also into arts, while ArtsRow fills arts alone, so a test can bring the two
// sides into step or out of it. After the call through CommonLink() the tests compare what was
// shown to the operator, what the printer and arts hold, and whether the link was asked to
// terminate. Operations that give up raise LinkError, and a lost printer comes out as
// FPCommandError.
const std::string kResetArticle = "1 0 1.00 Nevazeci PLU zbog reseta";

using CommonLinkTest = RequestsFixture;

// --- database version -------------------------------------------------------

TEST_F(CommonLinkTest, Version300IsAcceptedAndRecordedInVersionIni) {
  CommonLink().CheckDbVersion();
  const std::string versions = Read(Folder() / "inst/Appl/Version.ini");
  EXPECT_NE(versions.find("LINK_PRG=7.4.50"), std::string::npos) << versions;
  EXPECT_NE(versions.find("LINK_FDB=300"), std::string::npos) << versions;
  EXPECT_TRUE(Shown().History().empty());
  EXPECT_FALSE(Link().Terminate().Requested());
}

TEST_F(CommonLinkTest, AnyOtherVersionShowsMessage5AndEndsTheStartUp) {
  // The cases change the same row one after another, so the order matters: the delete has to come
  // last, because an update of a missing row would change nothing and its case would test the
  // wrong state.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"299", [&] { SqlQuery(Connection()).Exec("update vle set vle_value = '299' where vle_key = 'DB_Version'"); }},
      {"null", [&] { SqlQuery(Connection()).Exec("update vle set vle_value = null where vle_key = 'DB_Version'"); }},
      {"no row", [&] { SqlQuery(Connection()).Exec("delete from vle where vle_key = 'DB_Version'"); }},
  };
  for (const auto& [name, setUp] : cases) {
    SCOPED_TRACE(name);
    Shown().Clear();
    setUp();
    try {
      CommonLink().CheckDbVersion();
      ADD_FAILURE() << "no exception";
    } catch (const LinkError& e) {
      // The exception has no text of its own, since the operator has been told by message 1005. It
      // only ends the start-up.
      EXPECT_STREQ(e.what(), "");
    }
    EXPECT_EQ(Captions(), std::vector<std::string>{"MSG - 1005"});
    EXPECT_TRUE(Link().Terminate().Requested());
    EXPECT_FALSE(Exists(Folder() / "inst/Appl/Version.ini"));
  }
}

TEST_F(CommonLinkTest, AVersionThatIsNotANumberRaisesItsConversionError) {
  SqlQuery(Connection()).Exec("update vle set vle_value = 'tri' where vle_key = 'DB_Version'");
  // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
  // exception. Unlike a wrong version number, this error shows no message itself but carries its
  // text in the exception.
  EXPECT_THROW(
      {
        try {
          CommonLink().CheckDbVersion();
        } catch (const LinkError& e) {
          EXPECT_STREQ(e.what(), "'tri' nije ispravan ceo broj");
          throw;
        }
      },
      LinkError);
  EXPECT_TRUE(Shown().History().empty());
}

TEST_F(CommonLinkTest, ProbeDatabaseRaisesWhenCurrAbcCannotBeRead) {
  EXPECT_NO_THROW(CommonLink().ProbeDatabase());
  SqlQuery(Connection()).Exec("drop view curr_abc");
  EXPECT_THROW(CommonLink().ProbeDatabase(), LinkError);
}

// --- fiscalised state --------------------------------------------------------

TEST_F(CommonLinkTest, TheFiscalisedLockFollowsThePrinter) {
  const std::string lock = TFormCommonLink::kFiscalisedMutexName;
  CommonLink().CheckFiscalized(true);
  // Two views of the same lock: HoldsFiscalisedMutex tells whether this object holds it,
  // NamedMutex::Exists whether it can be found by name. Both have to change together.
  EXPECT_TRUE(CommonLink().HoldsFiscalisedMutex());
  EXPECT_TRUE(NamedMutex::Exists(lock));
  EXPECT_TRUE(Shown().History().empty());

  // Lost while running: after the next receipt the lock is gone, silently.
  printer_.Control(R"({"fiscalised":false})");
  CommonLink().CheckFiscalized(false);
  EXPECT_FALSE(CommonLink().HoldsFiscalisedMutex());
  EXPECT_FALSE(NamedMutex::Exists(lock));
  EXPECT_TRUE(Shown().History().empty());

  // At start-up the operator is told, and work goes on.
  CommonLink().CheckFiscalized(true);
  EXPECT_EQ(Captions(), std::vector<std::string>{"MSG - 1006"});
  EXPECT_FALSE(Link().Terminate().Requested());

  // A printer that is fiscalised again gets its lock back from the check made while running, with
  // no new start-up needed.
  printer_.Control(R"({"fiscalised":true})");
  CommonLink().CheckFiscalized(false);
  EXPECT_TRUE(NamedMutex::Exists(lock));
  CommonLink().CheckFiscalized(false);  // held already: nothing changes
  EXPECT_TRUE(NamedMutex::Exists(lock));
}

// --- clock difference --------------------------------------------------------

TEST(MinutesBetweenTest, WholeMinutesWithSecondsDropped) {
  struct Case {
    LocalTime a, b;
    long long minutes;
  };
  // The gap is cut to whole minutes, not each clock reading on its own: from 8:00:00 and a 500 in
  // the last field to 8:31:00 is just short of 31 minutes and gives 30. The order of the two times
  // does not matter. 28 February to 1 March 2008 crosses a leap day and gives two days, 2880
  // minutes. A default LocalTime is midnight of 1899-12-30, so 1900-01-01 lies two days from it.
  const Case cases[] = {
      {{2009, 3, 14, 8, 0, 0, 0}, {2009, 3, 14, 8, 30, 59, 0}, 30},
      {{2009, 3, 14, 8, 0, 0, 0}, {2009, 3, 14, 8, 31, 0, 0}, 31},
      {{2009, 3, 14, 8, 31, 0, 0}, {2009, 3, 14, 8, 0, 0, 0}, 31},
      {{2009, 3, 14, 8, 0, 0, 500}, {2009, 3, 14, 8, 31, 0, 0}, 30},
      {{2009, 3, 14, 23, 50, 0, 0}, {2009, 3, 15, 0, 20, 0, 0}, 30},
      {{2008, 2, 28, 12, 0, 0, 0}, {2008, 3, 1, 12, 0, 0, 0}, 2 * 1440},
      {{1899, 12, 30, 0, 0, 0, 0}, LocalTime{}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, LocalTime{}, 2 * 1440},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TFormCommonLink::MinutesBetween(c.a, c.b), c.minutes)
        << FormatLogStamp(c.a) << " / " << FormatLogStamp(c.b);
  }
}

// Only a difference above the limit counts: 30 * 60 + 30 seconds is cut to 30 minutes, which is
// not more than the limit of 30, while 31 * 60 + 30 gives 31 and shows the message, whichever
// clock is ahead.
TEST_F(CommonLinkTest, AClockDifferenceAboveTimeAlertShowsMessage4) {
  ASSERT_EQ(Link().Ini().TimeAlert(), 30);
  struct Case {
    int offsetSeconds;
    bool message;
  };
  // Half a minute of margin either way: the printer's clock ticks on while
  // the test runs.
  for (const Case c :
       {Case{30 * 60 + 30, false}, Case{31 * 60 + 30, true}, Case{-(31 * 60 + 30), true}, Case{0, false}}) {
    SCOPED_TRACE(c.offsetSeconds);
    Shown().Clear();
    // The offset goes back to zero before the link's clock is set from the printer. Otherwise the
    // second case would measure only its change from the first, 60 seconds, and show nothing.
    printer_.Control(R"({"clock_offset":0})");
    clock_.Set(FP().GetDateTime());
    printer_.Control(R"({"clock_offset":)" + std::to_string(c.offsetSeconds) + "}");
    CommonLink().CheckTimeDifference();
    EXPECT_EQ(Captions(), c.message ? std::vector<std::string>{"MSG - 1004"} : std::vector<std::string>{});
  }
}

// The failed reading does not end the check. It is shown as message 9999, and the comparison then
// goes on with a time far from the link's clock, so message 1004 follows.
TEST_F(CommonLinkTest, AnUnreadablePrinterClockIsShownAndThenFarOff) {
  printer_.Control(R"({"refuse_command":62})");
  CommonLink().CheckTimeDifference();
  ASSERT_EQ(Captions(), (std::vector<std::string>{"MSG - 9999", "MSG - 1004"}));
  EXPECT_EQ(Texts()[0].rfind("Komanda 62\n", 0), 0u) << Texts()[0];
}

// --- article synchronisation ---------------------------------------------

TEST_F(CommonLinkTest, InStepNothingHappens) {
  Article(1, "Nevazeci PLU zbog reseta", false);
  for (int plu = 2; plu <= 25; ++plu) Article(plu, "Artikal " + std::to_string(plu));
  // The expected count is the rows of arts plus one for PLU 1 when the printer holds it: 24 rows
  // and the placeholder give 25, as many as the printer holds.
  ASSERT_EQ(CommonLink().ExpectedArticleCount(), 25);
  CommonLink().SyncArticles();
  EXPECT_TRUE(Shown().History().empty());
  EXPECT_EQ(ZReports(), 0u);
  EXPECT_EQ(ArtsCount(), "24");
  EXPECT_EQ(PrinterArticles().size(), 25u);
}

// Three rows against a printer holding nothing are not treated as broken synchronisation: the rows
// go, with no day close and no announcement.
TEST_F(CommonLinkTest, AnEmptyPrinterEmptiesArtsSilently) {
  for (int plu = 2; plu <= 4; ++plu) ArtsRow("A" + std::to_string(plu), plu, "Artikal " + std::to_string(plu));
  CommonLink().SyncArticles();
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_TRUE(Shown().History().empty());
  EXPECT_EQ(ZReports(), 0u);
}

// PLU 1 and PLU 4 are in the printer only. The printer therefore counts 4, and the database side
// counts 3: two rows of arts and one for PLU 1.
class OutOfStepTest : public RequestsFixture {
 protected:
  // The printer holds PLU 1 and three articles, arts knows two of them, and
  // a receipt since the last day close keeps the printer from being idle.
  OutOfStepTest() {
    Article(1, "Stari", false);
    Article(2, "Hleb");
    Article(3, "Mleko");
    Article(4, "Sir", false);
    PrintReceipt(2);
  }
};

TEST_F(OutOfStepTest, TheDayIsClosedAndEveryArticleDeleted) {
  CommonLink().SyncArticles();
  // The day close has to come before the deletion, because DeleteAllArticles refuses to work while
  // there is a receipt since the last close.
  EXPECT_EQ(ZReports(), 1u);
  EXPECT_EQ(ClosedDays(), "1");
  EXPECT_EQ(PrinterArticles(), std::vector<std::string>{kResetArticle});
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"Narusena sinhronizacija podataka!\n\nU stampacu: 4\nU bazi: 3\n\n"
                                      "Program ce zatvoriti dan i sinhronizovati podatke!\n\n"
                                      "Sacekajte poruku o uspesnoj ili neuspesnoj sinhronizaciji!",
                                      "Sinhronizacija podataka uspesno zavrsena!\n\nMozete nastaviti sa radom!"}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"MSG - 9999", "MSG - 9999"}));
}

// The failure shows only in the comparison made after the deletion. By then the printer is down to
// its placeholder, which is the 1 in the text.
TEST_F(OutOfStepTest, CountsThatStillDifferRaiseTheFailureText) {
  // The fourth reading of PLU 1 is the recount's: refused, it makes the
  // database side count 0 against the printer's placeholder.
  printer_.Control(R"({"refuse_command":107,"occurrence":4,"data_prefix":"R1"})");
  try {
    CommonLink().SyncArticles();
    FAIL() << "no exception";
  } catch (const LinkError& e) {
    EXPECT_STREQ(e.what(),
                 "Sinhronizacija podataka nije uspela\n\nU stampacu: 1\nU bazi: 0\n\n"
                 "Dalji rad nije moguc. Program ce biti prekinut!\n\nPreporuka:\n\n"
                 "1. Ponovite istu operaciju jos jednom ili\n"
                 "2. Odnesite stampac u ovlasceni servis da urade reset");
  }
  EXPECT_EQ(Texts().size(), 1u);  // the announcement, no success message
}

// --- deleting every article ----------------------------------------------

TEST_F(CommonLinkTest, DeletionNeedsTheDayClosed) {
  Article(2, "Hleb");
  PrintReceipt(2);
  try {
    CommonLink().DeleteAllArticles();
    FAIL() << "no exception";
  } catch (const LinkError& e) {
    EXPECT_EQ(e.what(), Link().Messages().GetMsg(50));
  }
  // The refusal comes before anything is deleted, so the article is still on both sides and they
  // stay in step.
  EXPECT_EQ(PrinterArticles(), std::vector<std::string>{"2 0 1.00 Hleb"});
  EXPECT_EQ(ArtsCount(), "1");
}

TEST_F(CommonLinkTest, AnEmptyPrinterNeedsNoDeletion) {
  const std::size_t before = RequestCount();
  CommonLink().DeleteAllArticles();
  // The question about the article memory is the only request: with nothing to delete, no
  // placeholder is programmed either.
  EXPECT_EQ(Requests(before), std::vector<std::string>{"107 I"});
}

TEST_F(CommonLinkTest, ArtsFarLargerThanThePrinterIsEmptiedFirst) {
  for (int plu = 1; plu <= 10; ++plu) Article(plu, "Artikal " + std::to_string(plu), false);
  for (int plu = 2; plu <= 201; ++plu) ArtsRow("A" + std::to_string(plu), plu, "Artikal " + std::to_string(plu));
  const std::size_t before = RequestCount();
  CommonLink().DeleteAllArticles();
  // The printer holds 10 articles and arts has 200 rows. A deletion led by the printer's contents
  // stays below 20 requests, while one led by arts would send about 200.
  int deletions = 0;
  for (const std::string& request : Requests(before)) deletions += request.rfind("107 D", 0) == 0 ? 1 : 0;
  EXPECT_LT(deletions, 20) << "one deletion per row of arts was sent";
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_EQ(PrinterArticles(), std::vector<std::string>{"1 0 1.00 Nevazeci PLU zbog reseta"});
}

TEST_F(CommonLinkTest, ThePlaceholderGoesIntoTheFirstActiveGroup) {
  // Only the flag at position 3, counted from 0, is set. The placeholder has to land in that
  // group, which is the 3 in "1 3 1.00".
  FP().CommandRecord.Execute(83, "02,000100000,0,0,0,18,0,0,0,0,0");
  ASSERT_EQ(TaxFlags(), "000100000");
  for (int plu = 2; plu <= 3; ++plu) {
    FP().ProgramArticle("P" + Letter(3) + std::to_string(plu) + ",2.00,Artikal " + std::to_string(plu));
    ArtsRow("A" + std::to_string(plu), plu, "Artikal " + std::to_string(plu));
  }
  CommonLink().DeleteAllArticles();
  EXPECT_EQ(PrinterArticles(), std::vector<std::string>{"1 3 1.00 Nevazeci PLU zbog reseta"});
}

TEST_F(CommonLinkTest, NoActiveTaxGroupRaisesMessage51) {
  // The printer must hold something here, as an empty one ends the deletion before a tax group is
  // needed. The article is programmed while its group is still active.
  Article(1, "Jedan", false);
  FP().CommandRecord.Execute(83, "02,000000000,0,0,0,0,0,0,0,0,0");
  ASSERT_EQ(TaxFlags(), "000000000");
  try {
    CommonLink().DeleteAllArticles();
    FAIL() << "no exception";
  } catch (const LinkError& e) {
    EXPECT_EQ(e.what(), Link().Messages().GetMsg(51));
  }
}

TEST_F(CommonLinkTest, AnArticleThatWillNotGoRaisesMessage52) {
  // PLU 2 can be deleted. One article that stays is enough to fail the whole operation.
  Article(2, "Hleb");
  Article(3, "Mleko");
  // Every deletion of PLU 3 is refused.
  for (int i = 0; i < 3; ++i) printer_.Control(R"({"refuse_command":107,"data_prefix":"D3"})");
  try {
    CommonLink().DeleteAllArticles();
    FAIL() << "no exception";
  } catch (const LinkError& e) {
    EXPECT_EQ(e.what(), Link().Messages().GetMsg(52));
  }
}

TEST_F(CommonLinkTest, ALostPrinterEndsTheDeletionAtOnce) {
  for (int plu = 1; plu <= 6; ++plu) Article(plu, "Artikal " + std::to_string(plu), plu > 1);
  line_.CutAtRequest(107, "D");
  try {
    CommonLink().DeleteAllArticles();
    FAIL() << "no exception";
  } catch (const FPCommandError& e) {
    // The loss is passed on as the printer's own error and not as message 52, which is for
    // articles a working printer will not give up.
    EXPECT_TRUE(IsCommunicationLost(e.Error())) << e.what();
  }
  EXPECT_TRUE(Link().Terminate().Requested());
  EXPECT_LE(line_.WritesAfterCut(), 4 * 3) << "the deletion went on after the printer was lost";
}

// --- tax groups ----------------------------------------------------------

struct TaxChangeCase {
  const char* name;
  bool enter;
  // Takes the fixture as an argument because the cases are built before any fixture exists.
  std::function<void(RequestsFixture&)> setUp;
  // For a change that is refused these are the flags from before it, so the final check also
  // proves that nothing was switched.
  std::string flagsAfter;
  int message;  // -1: success
};

// GoogleTest finds this by its name and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const TaxChangeCase& c, std::ostream* out) { *out << c.name; }

// RequestsFixture is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ChangeTaxGroupsTest : public RequestsFixture, public ::testing::WithParamInterface<TaxChangeCase> {};

TEST_P(ChangeTaxGroupsTest, Case) {
  const TaxChangeCase& c = GetParam();
  c.setUp(*this);
  if (c.message < 0) {
    EXPECT_NO_THROW(CommonLink().ChangeTaxGroups(c.enter));
    // The groups kept in FP() have to follow the change as well as the printer's own flags, which
    // are read below for every case.
    EXPECT_EQ(FP().TaxGroups, c.flagsAfter);
  } else {
    try {
      CommonLink().ChangeTaxGroups(c.enter);
      FAIL() << "no exception";
    } catch (const LinkError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(Link().Messages().GetMsg(c.message), 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(TaxFlags(), c.flagsAfter);
}

const auto kNothing = [](RequestsFixture&) {};
const auto kInVat = [](RequestsFixture& f) { f.FP().CommandRecord.Execute(83, TFormCommonLink::kVatProgramme); };

// A lone placeholder does not stand in the way of a change. Two articles in the printer, two rows
// in arts or a receipt since the day close each raise message 58 on their own, before the flags
// change. Message 59 is for a printer that refuses the new programme itself.
INSTANTIATE_TEST_SUITE_P(
    CommonLink, ChangeTaxGroupsTest,
    ::testing::Values(
        TaxChangeCase{"EnterOnACleanPrinter", true, kNothing, "010110000", -1},
        TaxChangeCase{"EnterWithOnlyThePlaceholder", true,
                      [](RequestsFixture& f) { f.Article(1, "Nevazeci PLU zbog reseta", false); }, "010110000", -1},
        TaxChangeCase{"LeaveTheVatSystem", false, kInVat, "100000000", -1},
        TaxChangeCase{"TwoArticlesInThePrinter", true,
                      [](RequestsFixture& f) {
                        f.Article(1, "Jedan", false);
                        f.Article(2, "Dva", false);
                      },
                      "100000000", 58},
        TaxChangeCase{"TwoRowsInArts", true,
                      [](RequestsFixture& f) {
                        f.ArtsRow("A2", 2, "Dva");
                        f.ArtsRow("A3", 3, "Tri");
                      },
                      "100000000", 58},
        TaxChangeCase{"AReceiptSinceTheDayClose", true,
                      [](RequestsFixture& f) {
                        // One article alone would be allowed, as the placeholder case shows, so
                        // here it is the receipt that stops the change.
                        f.Article(1, "Jedan", false);
                        f.PrintReceipt(1);
                      },
                      "100000000", 58},
        TaxChangeCase{"ThePrinterRefusesTheProgramme", true,
                      [](RequestsFixture& f) { f.printer_.Control(R"({"refuse_command":83,"data_prefix":"02"})"); },
                      "100000000", 59}),
    [](const ::testing::TestParamInfo<TaxChangeCase>& row) { return std::string(row.param.name); });

TEST_F(CommonLinkTest, AlreadyInTheTargetSystemNothingIsSentOrChecked) {
  FP().CommandRecord.Execute(83, TFormCommonLink::kVatProgramme);
  // The articles go into group 1, since the flags of the VAT programme, 010110000, leave group 0
  // switched off.
  Article(1, "Jedan", false, 1);
  Article(2, "Dva", false, 1);  // would break the conditions
  const std::size_t before = RequestCount();
  CommonLink().ChangeTaxGroups(true);
  // The single request is command 83 without data, which reads the groups. It shows the target
  // already reached, so the two articles that would otherwise raise message 58 are not looked at.
  EXPECT_EQ(Requests(before), std::vector<std::string>{"83 "});
  EXPECT_TRUE(Shown().History().empty());
}

}  // namespace
}  // namespace kalvento::testing
