// The same database reached through a Firebird server on this machine
// ("localhost:/path"), as a shop with several tills sharing one database runs
// it. scripts/test.d/firebird-server starts the server and writes the SYSDBA
// password to a file; without that file there is no server to test against.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "DatabaseFixture.h"
#include "P32_zets.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;

std::string PasswordFile() {
  const char* path = std::getenv("KALVENTO_FB_SERVER_PASSWORD_FILE");
  return path != nullptr && *path != '\0' ? path : KALVENTO_FB_SERVER_PASSWORD_FILE;
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(PasswordFile())) {
      GTEST_SKIP() << "no Firebird server for tests: " << PasswordFile() << " is missing "
                   << "(scripts/test.d/firebird-server writes it)";
    }
    std::ifstream in(PasswordFile());
    ASSERT_TRUE(std::getline(in, password_) && !password_.empty()) << "cannot read " << PasswordFile();
    // The server runs as its own user: it must reach the folder and the file.
    fs::permissions(database_.Folder().Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::permissions(database_.Path(),
                    fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  }

  ConnectionSettings Settings(const std::string& password) const {
    ConnectionSettings settings;
    settings.dbPath = "localhost:" + database_.Path();
    settings.user = "SYSDBA";
    settings.password = password;
    settings.firebirdConfDir = testing::FirebirdConfDir();
    return settings;
  }

  testing::TempDatabase database_;
  std::string password_;
};

TEST_F(Server, TheLinkOpensTheDayAndArchivesAReceiptThroughTheServer) {
  TFormConnection connection(Settings(password_));
  EXPECT_EQ(TFormZets(connection, "003").GetOpenZetId(), "000001");

  SqlQuery query(connection);
  query.Exec(
      "insert into curr_sales (zet_id, bon_id, art_id, kolicina, cena, iznos, ind_storno)"
      " values (?, ?, ?, ?, ?, ?, ?)",
      {"000001", 1, "A1", *Currency::Parse("2"), *Currency::Parse("990000.00"), *Currency::Parse("1980000.00"), "N"});
  query.Exec("insert into sales select * from curr_sales");
  query.Exec("delete from curr_sales");
  const auto sale = query.SelectFirst("select zet_id, iznos from sales");
  ASSERT_TRUE(sale);
  EXPECT_EQ(sale->Text("zet_id"), "000001");
  EXPECT_EQ(sale->Text("iznos"), "1980000.00");

  // A second client of the server sees it at once.
  const auto isql = testing::RunIsql("localhost:" + database_.Path(),
                                     "select '<' || zet_id || '|' || iznos || '>' from sales;", password_);
  ASSERT_EQ(isql.status, 0) << isql.output;
  EXPECT_NE(isql.output.find("<000001|1980000.00>"), std::string::npos) << isql.output;
}

// A chain's layout: one server, one database per till. Each till opens and
// closes its own day; a till pointed at another till's database finds that
// till's number in the open day and is refused.
TEST_F(Server, TwoTillsWithADatabaseEachCloseTheirOwnDaysAndATillOnTheOtherDatabaseIsFound) {
  testing::TempDatabase second;
  fs::permissions(second.Folder().Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  fs::permissions(second.Path(),
                  fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  ConnectionSettings tillB = Settings(password_);
  tillB.dbPath = "localhost:" + second.Path();
  TFormConnection a(Settings(password_));
  TFormConnection b(tillB);
  TFormZets tillA(a, "003");
  TFormZets tillBDays(b, "004");

  EXPECT_EQ(tillA.OtherTerminal(), std::nullopt);
  EXPECT_EQ(tillBDays.OtherTerminal(), std::nullopt);
  for (TFormConnection* connection : {&a, &b}) {
    SqlQuery(*connection)
        .Exec("insert into payments (zet_id, trm_id, bon_id, iznos) values ('000001', ?, 1, 5)",
              {connection == &a ? "003" : "004"});
  }
  ZReport report;
  report.number = 1;
  report.total = *Currency::Parse("5.00");
  tillA.RecordZetClose("2024-05-01 21:00:00", report);
  EXPECT_EQ(SqlQuery(a).SelectFirst("select count(*) from zets where dtm_tran is null")->Int(0), 0);
  EXPECT_EQ(SqlQuery(b).SelectFirst("select count(*) from zets where dtm_tran is null")->Int(0), 1)
      << "till B's day stays open";
  tillBDays.RecordZetClose("2024-05-01 21:05:00", report);
  EXPECT_EQ(SqlQuery(b).SelectFirst("select br_bonova, trm_id from zets where zet_id = '000001'")->Text(1), "004");

  // Till B's link started on till A's database.
  TFormConnection wrong(Settings(password_));
  EXPECT_EQ(TFormZets(wrong, "004").OtherTerminal(), std::optional<std::string>("003"));
}

TEST_F(Server, AWrongPasswordIsRefusedWithoutShowingIt) {
  const std::string wrong = password_ + "-Pogresna";
  try {
    TFormConnection connection(Settings(wrong));
    FAIL() << "the server took a wrong password";
  } catch (const LinkError& e) {
    EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()), "");
  }
}

}  // namespace
}  // namespace kalvento
