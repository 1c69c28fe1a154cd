// The connection and the statement helper, on a real embedded database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DatabaseFixture.h"

namespace kalvento {
namespace {

using testing::DatabaseFixture;
using testing::TempFolder;

Currency Money(const char* text) { return *Currency::Parse(text); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DbPath, ServerPathsAreToldFromLocalOnes) {
  struct Case {
    const char* dbPath;
    bool server;
  };
  for (const Case& c : {Case{"localhost:/var/db/Brovinta.fdb", true}, Case{"kasa1/3051:/db/b.fdb", true},
                        Case{"/opt/kalvento/DataBase/Brovinta.fdb", false}, Case{"DataBase/Brovinta.fdb", false},
                        Case{"/data/odd:name.fdb", false}, Case{"./odd:name.fdb", false}}) {
    EXPECT_EQ(IsServerPath(c.dbPath), c.server) << c.dbPath;
  }
}

TEST(CleanCopy, AMissingDatabaseIsReplacedByTheCleanOneBeforeOpening) {
  TempFolder folder;
  const std::string dbPath = folder / "Brovinta.fdb";
  ASSERT_TRUE(CopyCleanDatabaseIfMissing(dbPath, testing::CleanDatabasePath()));

  ConnectionSettings settings;
  settings.dbPath = dbPath;
  settings.firebirdConfDir = testing::FirebirdConfDir();
  TFormConnection connection(settings);
  SqlQuery query(connection);
  EXPECT_EQ(query.SelectFirst("select vle_value from vle where vle_key = 'DB_Version'")->Text(0), "300");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
      << "no temporary copy left beside it";
}

TEST(CleanCopy, AnExistingDatabaseOrAServerPathIsLeftAlone) {
  TempFolder folder;
  const std::string dbPath = folder / "Brovinta.fdb";
  std::ofstream(dbPath) << "the shop's data";
  EXPECT_FALSE(CopyCleanDatabaseIfMissing(dbPath, testing::CleanDatabasePath()));
  EXPECT_EQ(ReadFile(dbPath), "the shop's data");
  EXPECT_FALSE(CopyCleanDatabaseIfMissing("localhost:" + (folder / "x.fdb"), testing::CleanDatabasePath()));
  EXPECT_FALSE(std::filesystem::exists(folder / "x.fdb"));
}

TEST(CleanCopy, FailuresAreReportedAndLeaveNothingBehind) {
  TempFolder folder;
  EXPECT_THROW(CopyCleanDatabaseIfMissing(folder / "Brovinta.fdb", folder / "missing.fdb"), LinkError);
  EXPECT_THROW(CopyCleanDatabaseIfMissing(folder / "no/such/folder/Brovinta.fdb", testing::CleanDatabasePath()),
               LinkError);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(Connection, AMissingFileIsReportedWithTheDatabaseText) {
  TempFolder folder;
  ConnectionSettings settings;
  settings.dbPath = folder / "absent.fdb";
  settings.password = "Tajna-lozinka-77";
  settings.firebirdConfDir = testing::FirebirdConfDir();
  try {
    TFormConnection connection(settings);
    FAIL() << "opened a missing file";
  } catch (const LinkError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("absent.fdb"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tajna-lozinka-77"), std::string::npos) << "the password must never show";
  }
}

class Statements : public DatabaseFixture {};

// Money and quantities are stored and read back digit for digit; isql-fb, a
// program of its own, must read the same digits (the stored value is exact,
// not merely turned back by the same rounding).
TEST_F(Statements, MoneyAndQuantitiesAreStoredAndReadBackExactly) {
  struct Case {
    const char* cena;
    const char* kolicina;
  };
  const Case cases[] = {
      {"0.01", "0.001"},
      {"990000.00", "1.005"},
      {"9900000.00", "999999.999"},
      {"4.35", "4.35"},
      {"0.29", "0.29"},
      {"1.15", "1.015"},
      {"-0.01", "-0.001"},
      {"0.00", "0.000"},
      {"9999999999999.99", "999999999999.999"},
      {"-9999999999999.99", "123456789012.345"},
  };
  SqlQuery query(Connection());
  int seq = 0;
  for (const Case& c : cases) {
    query.Exec("insert into curr_abc (seq, cena, kolicina) values (?, ?, ?)",
               {++seq, Money(c.cena), Money(c.kolicina)});
  }
  Reopen();
  SqlQuery reader(Connection());
  reader.Open("select cena, kolicina from curr_abc order by seq");
  for (const Case& c : cases) {
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Row().Text("cena"), c.cena);
    EXPECT_EQ(reader.Row().Money("cena"), Money(c.cena));
    EXPECT_EQ(reader.Row().Money("kolicina"), Money(c.kolicina)) << reader.Row().Text("kolicina");
  }
  EXPECT_FALSE(reader.Next());

  const auto isql = Isql("select cast(cena as varchar(20)) || '|' from curr_abc order by seq;");
  ASSERT_EQ(isql.status, 0) << isql.output;
  for (const Case& c : cases) EXPECT_NE(isql.output.find(std::string(c.cena) + "|"), std::string::npos) << c.cena;
}

// Round values are where a number's text form turns into exponents
// ("1e+05" for 100000): every money and quantity value, and sums of them,
// must still come back as the exact number, from the smallest to the
// largest each column holds, negative ones too.
TEST_F(Statements, RoundLargestAndSmallestValuesReadBackAsNumbers) {
  struct Case {
    const char* cena;      // NUMERIC(15,2)
    const char* kolicina;  // NUMERIC(15,3)
  };
  const Case cases[] = {
      {"100000.00", "100000.000"},
      {"3000000.00", "3000000.000"},
      {"-100000.00", "-1000.000"},
      {"10.00", "10.000"},
      {"0.10", "0.100"},
      {"0.01", "0.001"},
      {"-0.01", "-0.001"},
      {"1000000000000.00", "100000000000.000"},
      {"9999999999999.99", "999999999999.999"},
      {"-9999999999999.99", "-999999999999.999"},
      {"9900000.00", "99999.000"},
      {"1200.00", "0.500"},
  };
  SqlQuery query(Connection());
  int seq = 0;
  for (const Case& c : cases) {
    query.Exec("insert into curr_abc (seq, cena, kolicina) values (?, ?, ?)",
               {++seq, Money(c.cena), Money(c.kolicina)});
  }
  query.Open("select cena, kolicina from curr_abc order by seq");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cena);
    ASSERT_TRUE(query.Next());
    EXPECT_EQ(query.Row().Text("cena"), c.cena);
    EXPECT_EQ(query.Row().Money("cena"), Money(c.cena));
    EXPECT_EQ(query.Row().Text("kolicina"), c.kolicina);
    EXPECT_EQ(query.Row().Money("kolicina"), Money(c.kolicina));
  }
  EXPECT_FALSE(query.Next());

  // Sums (NUMERIC(18,2) in Firebird) that come out round.
  query.Exec("delete from curr_abc");
  const char* parts[] = {"60000.00", "39999.99", "0.01", "2000000.00", "900000.00"};
  seq = 0;
  for (const char* part : parts) query.Exec("insert into curr_abc (seq, cena) values (?, ?)", {++seq, Money(part)});
  const auto sums =
      query.SelectFirst("select sum(cena), sum(case when seq <= 3 then cena else 0 end), max(cena) * 10 from curr_abc");
  ASSERT_TRUE(sums);
  EXPECT_EQ(sums->Text(0), "3000000.00");
  EXPECT_EQ(sums->Money(1), Money("100000.00"));
  EXPECT_EQ(sums->Money(2), Money("20000000.00"));
}

// Values come over as the exact scaled numbers Firebird stores: beyond
// fifteen digits, where a double could no longer tell neighbours apart, a
// sum still reads back to the last digit.
TEST_F(Statements, ValuesBeyondFifteenDigitsReadBackExactly) {
  SqlQuery query(Connection());
  query.Exec("insert into curr_abc (seq, cena) values (?, ?)", {1, Money("9999999999999.99")});
  query.Exec("insert into curr_abc (seq, cena) values (?, ?)", {2, Money("9999999999999.99")});
  const auto sum = query.SelectFirst("select sum(cena), -sum(cena) from curr_abc");
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->Text(0), "19999999999999.98");
  EXPECT_EQ(sum->Text(1), "-19999999999999.98");
  EXPECT_EQ(Scalar("select cast(sum(cena) as varchar(24)) from curr_abc"), "19999999999999.98");
  EXPECT_EQ(Scalar("select cast(1 as numeric(18,6)) / 3 from rdb$database"), "0.3333")
      << "more than four decimals are rounded to the four money keeps";
}

// 1.005 is 1.00499999999999989... as a double: a value that travelled
// through floating point would come out as 1.00.
TEST_F(Statements, MoneyIsRoundedHalfAwayFromZeroToTheColumnsDecimals) {
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case cases[] = {{"0.005", "0.01"},  {"-0.005", "-0.01"}, {"1.005", "1.01"},
                        {"2.0049", "2.00"}, {"8.675", "8.68"},   {"-1.005", "-1.01"}};
  SqlQuery query(Connection());
  int seq = 0;
  for (const Case& c : cases) query.Exec("insert into curr_abc (seq, cena) values (?, ?)", {++seq, Money(c.given)});
  seq = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Scalar("select cena from curr_abc where seq = ?", {++seq}), c.stored) << c.given;
  }
}

TEST_F(Statements, ValuesAreBoundNeverPastedIntoTheStatement) {
  SqlQuery query(Connection());
  const std::string hostile = "x'); delete from vle; --";
  query.Exec("insert into arts (art_id, plu_naziv, cena) values (?, ?, ?)", {"A'1?", hostile, Money("1.10")});
  // A question mark inside quotes or a comment is text, not a parameter, also
  // next to a money value.
  EXPECT_EQ(Scalar("select plu_naziv from arts where art_id = 'A''1?' /* ? */ and cena = ? -- ?\n", {Money("1.1")}),
            hostile);
  EXPECT_EQ(Scalar("select count(*) from vle"), "1");
  EXPECT_THROW(query.Exec("update arts set cena = ? where art_id = ?", {Money("1")}), LinkError)
      << "a missing value is an error, not a null";
}

TEST_F(Statements, NullsWholeNumbersAndTextReadBackAsStored) {
  SqlQuery query(Connection());
  query.Exec("insert into zets (zet_id, trm_id, end_bon_id, br_bonova, fp_iznos) values (?, ?, ?, ?, ?)",
             {"000001", SqlValue::TextOrNull(""), 9007199254740993LL, 0, nullptr});
  const auto row = query.SelectFirst("select trm_id, end_bon_id, br_bonova, fp_iznos, dtm_tran from zets");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->IsNull("trm_id"));
  EXPECT_EQ(row->Int("END_BON_ID"), 9007199254740993LL) << "whole numbers do not pass through double";
  EXPECT_EQ(row->Int("br_bonova"), 0);
  EXPECT_TRUE(row->IsNull("fp_iznos"));
  EXPECT_EQ(row->Money("fp_iznos"), Currency()) << "a null sum reads as 0";
  EXPECT_EQ(row->Text("dtm_tran"), "");
  EXPECT_THROW(row->Text("no_such_column"), LinkError);
}

TEST_F(Statements, AFailingStatementThrowsTheDatabaseTextAndChangesNothing) {
  SqlQuery query(Connection());
  try {
    query.Exec("insert into no_such_table (a) values (?)", {1});
    FAIL();
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
  }
  EXPECT_THROW(query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {"0000001", "1234567890123456789012"}),
               LinkError)
      << "text longer than its column";
  EXPECT_EQ(Scalar("select count(*) from zets"), "0");
  query.Exec("insert into zets (zet_id) values (?)", {"000001"});
  EXPECT_EQ(Scalar("select count(*) from zets"), "1") << "the connection works on after a failure";
}

// The link keeps its database open for its whole life; other programs (a
// report, the operator's isql-fb) must still be able to read and write it.
TEST_F(Statements, ASecondProcessReadsAndWritesWhileTheLinkHasTheDatabaseOpen) {
  SqlQuery query(Connection());
  query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {"000007", "003"});

  const auto read = Isql("select '<' || zet_id || '>' from zets;");
  ASSERT_EQ(read.status, 0) << read.output;
  EXPECT_NE(read.output.find("<000007>"), std::string::npos)
      << "each statement commits on its own, so the other process sees it at once\n"
      << read.output;

  const auto write = Isql("insert into vle (vle_key, vle_value) values ('BonID', '57'); commit;");
  ASSERT_EQ(write.status, 0) << write.output;
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'BonID'"), "57");
}

TEST_F(Statements, ATransactionMakesItsStatementsVisibleTogetherOrNotAtAll) {
  SqlQuery query(Connection());
  {
    Transaction transaction(Connection());
    query.Exec("insert into sales select * from curr_sales");
    query.Exec("insert into zets (zet_id) values (?)", {"000001"});
    EXPECT_THROW(Transaction{Connection()}, LinkError) << "one at a time";
    const auto outside = Isql("select '<' || count(*) || '>' from zets;");
    EXPECT_NE(outside.output.find("<0>"), std::string::npos) << "not visible before the commit\n" << outside.output;
  }  // not committed: rolled back
  EXPECT_EQ(Scalar("select count(*) from zets"), "0");

  try {
    Transaction transaction(Connection());
    query.Exec("insert into zets (zet_id) values (?)", {"000001"});
    query.Exec("insert into zets (zet_id) values (?)", {"000001"});  // duplicate key
    transaction.Commit();
  } catch (const LinkError&) {
  }
  EXPECT_EQ(Scalar("select count(*) from zets"), "0") << "a failure half-way undoes the first step too";

  {
    Transaction transaction(Connection());
    query.Exec("insert into zets (zet_id) values (?)", {"000001"});
    query.Exec("insert into zets (zet_id) values (?)", {"000002"});
    transaction.Commit();
  }
  EXPECT_EQ(Scalar("select count(*) from zets"), "2");
  EXPECT_FALSE(Connection().InTransaction());
}

// A statement is prepared once and run again in later transactions: each
// run binds its own values and sees what was committed before it, also by
// another program.
TEST_F(Statements, AStatementRunAgainBindsNewValuesAndSeesTheLatestCommits) {
  SqlQuery query(Connection());
  const char* const count = "select count(*) from zets where trm_id = ?";
  for (int day = 1; day <= 3; ++day) {
    query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {"00000" + std::to_string(day), "T"});
    EXPECT_EQ(query.SelectFirst(count, {"T"})->Int(0), day);
  }
  {
    Transaction transaction(Connection());
    query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {"000004", "T"});
    EXPECT_EQ(query.SelectFirst(count, {"T"})->Int(0), 4) << "inside the transaction that made it";
  }  // rolled back
  EXPECT_EQ(query.SelectFirst(count, {"T"})->Int(0), 3);

  const auto other = Isql("insert into zets (zet_id, trm_id) values ('000009', 'T'); commit;");
  ASSERT_EQ(other.status, 0) << other.output;
  EXPECT_EQ(query.SelectFirst(count, {"T"})->Int(0), 4) << "another program's commit";

  // Two queries running the same select at once each have their own rows.
  SqlQuery first(Connection());
  SqlQuery second(Connection());
  first.Open("select zet_id from zets where trm_id = ? order by zet_id", {"T"});
  second.Open("select zet_id from zets where trm_id = ? order by zet_id", {"T"});
  ASSERT_TRUE(first.Next());
  ASSERT_TRUE(first.Next());
  ASSERT_TRUE(second.Next());
  EXPECT_EQ(first.Row().Text(0), "000002");
  EXPECT_EQ(second.Row().Text(0), "000001");
}

// A definition changes what kept statements refer to: after one, the same
// text is prepared afresh against the new definition.
TEST_F(Statements, AfterADefinitionTheSameTextMeetsTheNewTable) {
  SqlQuery query(Connection());
  query.Exec("create table scratch (a integer)");
  query.Exec("insert into scratch (a) values (?)", {7});
  EXPECT_EQ(Scalar("select * from scratch"), "7");
  query.Exec("drop table scratch");
  query.Exec("create table scratch (a varchar(10), b integer)");
  query.Exec("insert into scratch (a, b) values (?, ?)", {"x", 8});
  const auto row = query.SelectFirst("select * from scratch");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ColumnCount(), 2);
  EXPECT_EQ(row->Text("a"), "x");
  EXPECT_EQ(row->Int("b"), 8);
}

// A select read to its end leaves no transaction open behind it (an open
// transaction would keep Firebird from cleaning up old record versions).
TEST_F(Statements, AFinishedSelectLeavesNoTransactionOpen) {
  SqlQuery query(Connection());
  query.Open("select vle_key from vle");
  while (query.Next()) {
  }
  EXPECT_FALSE(query.SelectFirst("select zet_id from zets"));  // no row: opened and closed
  EXPECT_EQ(Scalar("select count(*) from mon$transactions where mon$attachment_id = current_connection"), "1")
      << "only the transaction of this very statement";
}

}  // namespace
}  // namespace kalvento
