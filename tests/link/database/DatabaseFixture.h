// Test support for everything that touches the link's database.
//
//   TempFolder        a fresh folder under $TMPDIR (or /tmp), removed with
//                     everything in it when the object goes.
//   TempDatabase      a private copy of the clean database in a TempFolder.
//   DatabaseFixture   a GoogleTest fixture: a TempDatabase opened embedded
//                     through TFormConnection, plus helpers to run SQL in a
//                     second process (isql-fb) and to read single values.
//
// Use it from another test folder by linking the CMake target
// kalvento_database_testing (tests/database/CMakeLists.txt); it brings this
// folder's include path and the compile definitions the helpers read:
//   KALVENTO_CLEAN_DATABASE     the clean database of the build tree
//   KALVENTO_FIREBIRD_CONF_DIR  the project's Firebird settings folder
//   KALVENTO_ISQL               Firebird's isql tool
// and makes the test wait for the clean database to be built. Tests must also
// run with FIREBIRD set to the settings folder (kalvento_test(... ENVIRONMENT
// "FIREBIRD=${KALVENTO_FIREBIRD_CONF_DIR}")) so that every Firebird process
// of the test, the test program and isql-fb alike, shares database files.
//
//   class MyTest : public kalvento::testing::DatabaseFixture {};
//   TEST_F(MyTest, Something) {
//     kalvento::SqlQuery q(Connection());
//     q.Exec("insert into vle (vle_key, vle_value) values (?, ?)", {"k", "v"});
//     EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'k'"), "v");
//   }
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "P00_connection.h"
#include "ProgramRun.h"

namespace kalvento::testing {

inline std::string CleanDatabasePath() { return KALVENTO_CLEAN_DATABASE; }
inline std::string FirebirdConfDir() { return KALVENTO_FIREBIRD_CONF_DIR; }

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kalvento-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A copy of the clean database, "<folder>/Brovinta.fdb".
class TempDatabase {
 public:
  TempDatabase() : path_(folder_ / "Brovinta.fdb") {
    std::filesystem::copy_file(CleanDatabasePath(), path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  const TempFolder& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

  // Settings that open this copy embedded, as the link does.
  ConnectionSettings Settings() const {
    ConnectionSettings settings;
    settings.dbPath = path_;
    settings.firebirdConfDir = FirebirdConfDir();
    return settings;
  }

 private:
  TempFolder folder_;
  std::string path_;
};

// Output (stdout and stderr) and exit status of a program run through the shell.
struct ProcessResult {
  int status = -1;
  std::string output;
};

inline ProcessResult RunShell(const std::string& command) {
  test::ProgramRun run = test::RunCommandLine(command + " 2>&1");
  return ProcessResult{run.exitStatus, std::move(run.output)};
}

// Runs `sql` with isql-fb in a second process against `database` (a path or
// "host:/path"), as SYSDBA with `password` (empty: embedded, none needed).
// isql stops at the first failing statement and then exits non-zero.
inline ProcessResult RunIsql(const std::string& database, const std::string& sql, const std::string& password = {}) {
  TempFolder scratch;
  const std::string script = scratch / "input.sql";
  std::ofstream(script) << sql << "\n";
  std::string command = std::string(KALVENTO_ISQL) + " -q -bail -user SYSDBA";
  if (!password.empty()) command += " -password '" + password + "'";
  command += " -i '" + script + "' '" + database + "'";
  return RunShell(command);
}

// The connection opens in the constructor, so members of a derived fixture
// may be built on Connection().
class DatabaseFixture : public ::testing::Test {
 protected:
  DatabaseFixture() : connection_(std::make_unique<TFormConnection>(database_.Settings())) {}

  TFormConnection& Connection() { return *connection_; }
  const std::string& DbPath() const { return database_.Path(); }
  const TempFolder& Folder() const { return database_.Folder(); }

  // Closes and reopens the link's connection (to read what is stored, not
  // what a connection remembers). Objects that hold the old connection must
  // not be used afterwards.
  void Reopen() {
    connection_.reset();
    connection_ = std::make_unique<TFormConnection>(database_.Settings());
  }

  // The first column of the first row of `sql` on the link's connection as
  // text; "<none>" when there is no row, "<null>" for null.
  std::string Scalar(const std::string& sql, const SqlParams& params = {}) {
    SqlQuery query(Connection());
    const auto row = query.SelectFirst(sql, params);
    if (!row) return "<none>";
    return row->IsNull(0) ? "<null>" : row->Text(0);
  }

  // Runs `sql` in a second process (isql-fb) on this database.
  ProcessResult Isql(const std::string& sql) const { return RunIsql(DbPath(), sql); }

 private:
  TempDatabase database_;
  std::unique_ptr<TFormConnection> connection_;
};

}  // namespace kalvento::testing
