// The link's database connection and the small statement helper every part
// of the link uses to talk to it.
//
// TFormConnection opens one Firebird database (SQL dialect 3, character set
// UTF8) through Firebird's client library and keeps it open until it is
// destroyed.
// A DbPath that is a local file path opens the file embedded, in this process;
// "host:/path" (or "host/port:/path") goes to the Firebird server on that
// host. One connection per process; it belongs to the thread that made it.
//
// Statements run through SqlQuery. Every value is a bound parameter (SqlValue),
// never text pasted into SQL. Every statement commits on its own, unless a
// Transaction is open on the connection: then the statements run inside it and
// become visible together when it commits, or not at all. While a
// StatementGroup lives, selects wait for the next write statement and commit
// with it (each transaction commit costs the database forced page writes).
//
// Money (kalvento::Currency) never passes through floating point: it is
// bound as a scaled whole number, and NUMERIC values come back as the exact
// scaled whole numbers Firebird stores.
//
// A statement is prepared once per connection and kept (by its text) for the
// next query that runs the same text, in whatever transaction. A kept
// statement holds on to the tables it names, as long as the link runs: a
// definition (create, alter, drop) run here first forgets every kept
// statement; one run by another program on a table the link uses waits for
// the link to stop ("object in use").
//
// Failures are thrown as LinkError carrying the database's own text. The
// password never appears in an error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "Currency.h"
#include "LinkError.h"
#include "MachineSettings.h"

namespace kalvento {

namespace firebird {
class Attachment;
class TransactionHandle;
class Statement;
}  // namespace firebird

// How to reach the link's database.
struct ConnectionSettings {
  // DbPath of LINK.INI, as written there.
  std::string dbPath;
  std::string user = "SYSDBA";
  // Empty for an embedded database (embedded access does not check it).
  std::string password;
  // The folder of the project's firebird.conf (packaging/firebird). Its path
  // is put into the environment variable FIREBIRD before the first open, so
  // the engine runs in the mode that lets other processes read the database
  // while the link has it open. Empty: FIREBIRD is left as it is.
  std::string firebirdConfDir;

  // dbPath and the folder as given; user and password from the machine
  // settings [Database] User (SYSDBA when empty) and Password.
  static ConnectionSettings FromMachine(const MachineSettings& machine, std::string dbPath,
                                        std::string firebirdConfDir);
};

// Where an installation keeps the project's firebird.conf:
// Local_Install_Dir + "/Other/Firebird" (the build tree has the same layout,
// beside the clean database in Other/DB_Clear).
inline std::string FirebirdConfDirOf(const std::string& localInstallDir) { return localInstallDir + "/Other/Firebird"; }

// True when dbPath names a database on a Firebird server ("host:/path",
// "host/port:/path"), false for a local file path.
bool IsServerPath(std::string_view dbPath);

// Gives a missing local database file a copy of the clean database, so the
// link can open it. Does nothing (returns false) when dbPath is a server path
// or the file exists. The copy is made in a new file beside the target
// (".<name>.tmp", made with O_EXCL | O_NOFOLLOW: never through a link
// someone placed in the shared folder) and renamed into place, so a copy
// cut short never looks like a database. Throws LinkError when the clean database is missing or the copy
// fails (the target folder must exist).
bool CopyCleanDatabaseIfMissing(const std::string& dbPath, const std::string& cleanDatabase);

// One value bound to a "?" of a statement: SQL null, text (UTF-8), a whole
// number or money.
class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::string, std::int64_t, Currency>;

  SqlValue(std::nullptr_t) {}  // NOLINT: null reads naturally in a parameter list
  SqlValue(std::string text) : value_(std::move(text)) {}
  SqlValue(std::string_view text) : value_(std::string(text)) {}
  SqlValue(const char* text) : value_(std::string(text)) {}
  SqlValue(int number) : value_(std::int64_t{number}) {}
  SqlValue(long number) : value_(std::int64_t{number}) {}
  SqlValue(long long number) : value_(static_cast<std::int64_t>(number)) {}
  SqlValue(Currency money) : value_(money) {}

  // Text, or SQL null when `text` is empty (columns such as card_id).
  static SqlValue TextOrNull(const std::string& text) { return text.empty() ? SqlValue(nullptr) : SqlValue(text); }

  const Storage& Value() const { return value_; }

 private:
  Storage value_;
};

using SqlParams = std::vector<SqlValue>;

// One column of a select's result as Firebird describes it; what an export
// needs to give the column its data-packet type.
struct SqlColumn {
  enum class Kind {
    Text,     // CHAR, VARCHAR
    Whole,    // SMALLINT, INTEGER, BIGINT
    Decimal,  // NUMERIC, DECIMAL
    Other,    // everything else (dates, reals, blobs)
  };
  std::string name;  // as Firebird names it: upper case for unquoted names
  Kind kind = Kind::Other;
  // Text: characters; Whole: bytes of the value (2, 4 or 8).
  int size = 0;
  // Decimal: all digits, and the digits after the point. A computed decimal
  // (a sum, a cast) carries the digits its storage holds: 4, 9 or 18.
  int precision = 0;
  int scale = 0;
  // The column does not admit null.
  bool required = false;
};

// One fetched row: every value as text (null kept apart), with typed readers.
// Columns are found by position (from 0) or by name without regard to letter
// case. A plain value; safe to copy and keep after its query moved on.
class SqlRow {
 public:
  int ColumnCount() const { return static_cast<int>(names_.size()); }
  const std::string& ColumnName(int column) const;

  bool IsNull(int column) const;
  bool IsNull(std::string_view name) const { return IsNull(Index(name)); }
  // The value as text; "" for null. NUMERIC values (money, quantities) come
  // as exact decimal text with the column's decimals ("12.50").
  std::string Text(int column) const;
  std::string Text(std::string_view name) const { return Text(Index(name)); }
  // A whole number; null reads as 0. Throws LinkError for other text.
  std::int64_t Int(int column) const;
  std::int64_t Int(std::string_view name) const { return Int(Index(name)); }
  // Money or quantity; null reads as 0. Throws LinkError for other text.
  Currency Money(int column) const;
  Currency Money(std::string_view name) const { return Money(Index(name)); }

 private:
  friend class SqlQuery;
  // Throws LinkError for an unknown name; Check throws for a bad position.
  int Index(std::string_view name) const;
  void Check(int column) const;

  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

// The open database connection (the link's SQLConnection1).
class TFormConnection {
 public:
  // Opens settings.dbPath. Throws LinkError with the driver's text when the
  // file is absent, the server does not answer or the login is refused.
  explicit TFormConnection(const ConnectionSettings& settings);
  ~TFormConnection();
  TFormConnection(const TFormConnection&) = delete;
  TFormConnection& operator=(const TFormConnection&) = delete;

  const std::string& DbPath() const { return dbPath_; }
  bool InTransaction() const { return inTransaction_; }
  // Counts the Transactions begun on this connection: with InTransaction,
  // tells whether a value read inside one was read inside the one open now.
  std::uint64_t TransactionsBegun() const { return transactionsBegun_; }

  // `gate` is called before every statement and every Transaction's start
  // on this connection; what it throws leaves that call before it touched
  // the database. The link finishes the printer port's deferred work there
  // (PrinterPort::RunDuringNextRead), so whatever runs next on the database
  // comes after that work, as it would have without the deferral. The gate
  // is not called again while it runs. Empty: no gate.
  void SetStatementGate(std::function<void()> gate) { gate_ = std::move(gate); }

 private:
  friend class SqlQuery;
  friend class Transaction;
  friend class StatementGroup;
  // The transaction statements run in: a Transaction's or the group's;
  // nullptr when each statement runs in its own.
  firebird::TransactionHandle* SharedTransaction();
  // The group's transaction: started by the first statement that joins it.
  void JoinGroup();
  // Commits the group's transaction, if one is open. Throws LinkError when
  // the commit fails (everything in it is then rolled back).
  void CommitGroup();
  void RollbackGroup();
  // A kept statement for `sql`, or a new one prepared in `transaction`.
  std::unique_ptr<firebird::Statement> Prepared(const std::string& sql, firebird::TransactionHandle& transaction);
  // Keeps a statement for the next query of the same text.
  void Keep(std::unique_ptr<firebird::Statement> statement, int generation);
  // Drops every kept statement: the database's definitions changed.
  void ForgetPrepared();
  // Calls the gate, unless it is running already.
  void PassGate();
  // The digits of a table's NUMERIC column, as the table defines them;
  // 0 when the column is not found.
  int DeclaredPrecision(const std::string& relation, const std::string& field);

  std::string dbPath_;
  std::unique_ptr<firebird::Attachment> attachment_;
  std::unique_ptr<firebird::TransactionHandle> transaction_;  // a Transaction's or the group's
  bool inTransaction_ = false;
  std::uint64_t transactionsBegun_ = 0;
  int groupScopes_ = 0;     // StatementGroups alive
  bool groupOpen_ = false;  // their transaction is open (holds selects only)
  std::unordered_map<std::string, std::vector<std::unique_ptr<firebird::Statement>>> kept_;
  std::size_t keptCount_ = 0;
  int generation_ = 0;  // counts ForgetPrepared
  std::map<std::pair<std::string, std::string>, int> precisions_;
  std::function<void()> gate_;
  bool inGate_ = false;
};

// Lets selects share a transaction with the write that follows them, so a
// series of statements costs one commit per write instead of one per
// statement. While it lives on a connection, outside a Transaction:
//   - SelectFirst runs in the group's transaction (started when needed);
//   - Exec runs in it too and commits it as soon as the statement succeeded:
//     every write is as durable, at the same moment, as without a group;
//   - Open (a select read row by row, while other statements may run)
//     commits the group first and runs in its own transaction, as without;
//   - a Transaction takes the group's transaction over.
// The selects of a group see the database as it was at its first statement:
// keep a group around work that does not wait for other programs' changes
// (one request of the work pass), never around an idle wait. Nested groups
// are one group. The last one to end commits the selects left (a failure
// there changes nothing and is not reported). Not copyable.
class StatementGroup {
 public:
  explicit StatementGroup(TFormConnection& connection);
  ~StatementGroup();
  StatementGroup(const StatementGroup&) = delete;
  StatementGroup& operator=(const StatementGroup&) = delete;

 private:
  TFormConnection& connection_;
};

// Makes several statements all-or-nothing. While it lives, every SqlQuery on
// its connection runs inside it; Commit() makes them visible together, and
// destruction without Commit() undoes them (also when an exception leaves the
// scope). One at a time per connection; the connection must outlive it.
// Not copyable.
//
//   Transaction transaction(connection);
//   query.Exec("insert into sales select * from curr_sales");
//   query.Exec("delete from curr_sales");
//   transaction.Commit();
class Transaction {
 public:
  // Throws LinkError when one is already open or Firebird refuses to start one.
  explicit Transaction(TFormConnection& connection);
  // The same, but a lock another program holds (a row, or a table its
  // statements use, which a drop needs) is waited for at most
  // `lockTimeoutSeconds`: then the statement or the commit that needs it
  // throws LinkError instead of waiting for as long as the other runs. A
  // StatementGroup's selects waiting on the connection are committed first.
  Transaction(TFormConnection& connection, int lockTimeoutSeconds);
  // Rolls back unless committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws LinkError when the commit fails; everything is then rolled back.
  void Commit();

 private:
  TFormConnection& connection_;
  bool open_ = true;
};

// Commits the transaction `transaction` holds, if any, and lets it go either
// way: a failed commit has rolled everything back, and its LinkError is
// thrown on. For a transaction whose commit may run later than its
// statements (PrinterPort::RunDuringNextRead).
void CommitAndRelease(std::optional<Transaction>& transaction);

// Runs statements on a connection, one at a time (the link's TSQLQuery).
//
//   SqlQuery q(connection);
//   q.Exec("update vle set vle_value = ? where vle_key = ?", {"7", "BonID"});
//   if (auto row = q.SelectFirst("select zet_id from zets where dtm_tran is null"))
//     return row->Text(0);
//   q.Open("select art_id, cena from arts order by art_id");
//   while (q.Next()) Use(q.Row().Text("art_id"), q.Row().Money("cena"));
//
// Each call to Exec, Open or SelectFirst ends what the query ran before.
// Statement failures throw LinkError with the database's text; the statement
// has then changed nothing. Not copyable; the connection must outlive it.
class SqlQuery {
 public:
  explicit SqlQuery(TFormConnection& connection);
  ~SqlQuery();
  SqlQuery(const SqlQuery&) = delete;
  SqlQuery& operator=(const SqlQuery&) = delete;

  // Runs a statement that returns no rows; the number of rows it changed.
  long Exec(std::string_view sql, const SqlParams& params = {});
  // Runs a select; Next() then steps through its rows.
  void Open(std::string_view sql, const SqlParams& params = {});
  // Moves to the next row of the select (the first, on the first call);
  // false when there is none, and the select is then closed.
  bool Next();
  // The row Next() moved to.
  const SqlRow& Row() const { return row_; }
  // The columns of the select Open() ran, in order.
  const std::vector<SqlColumn>& Columns() const { return columns_; }
  // Ends the select (and its own transaction) before its last row.
  void Close();

  // The first row of a select, or nothing when it has no row.
  std::optional<SqlRow> SelectFirst(std::string_view sql, const SqlParams& params = {});
  // Every row of a select, read at once (for a few rows: they are all held).
  std::vector<SqlRow> SelectAll(std::string_view sql, const SqlParams& params = {});

 private:
  // Write: Exec; Select: read at once (SelectFirst); Cursor: read row by row.
  enum class Kind { Write, Select, Cursor };
  void Run(std::string_view sql, const SqlParams& params, Kind kind);
  void DescribeColumns();

  TFormConnection& connection_;
  std::unique_ptr<firebird::Statement> statement_;
  int generation_ = 0;  // the connection's when the statement was prepared
  // The statement's own transaction, when it runs outside a shared one.
  std::unique_ptr<firebird::TransactionHandle> ownTransaction_;
  SqlRow row_;
  std::vector<SqlColumn> columns_;
};

}  // namespace kalvento
