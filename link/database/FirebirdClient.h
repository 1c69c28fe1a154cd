// Thin owners of the Firebird client library's handles: an attachment, a
// transaction and a prepared statement, each released by its destructor.
//
// They speak Firebird's own C interface (ibase.h) so that a statement is
// prepared once and executed again in any later transaction of the same
// attachment; preparing is the most expensive step of a short statement.
// Values cross in their exact form: whole numbers and NUMERICs as scaled
// 64-bit integers, text as UTF-8 bytes.
//
// Every failure throws LinkError with the database's own text (never the
// password). Not thread-safe: one attachment belongs to one thread.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kalvento::firebird {

// A value bound to a "?" of a statement. `scaled` is a NUMERIC: `units` in
// 10^-scale steps (12.50 at scale 4 is 125000).
struct Scaled {
  std::int64_t units = 0;
  int scale = 0;
};
using Parameter = std::variant<std::monostate, std::string, std::int64_t, Scaled>;

// One column of a prepared select as Firebird describes it.
struct ColumnDescription {
  std::string alias;     // the name the select gives it
  std::string relation;  // the table it comes from; empty when computed
  std::string field;     // the table's column name; empty when computed
  short type = 0;        // SQL_* without the nullable bit
  short subtype = 0;     // character set of text
  short length = 0;      // bytes of storage
  short scale = 0;       // 0, or minus the decimals of a NUMERIC
  bool nullable = true;
};

// The client library catches SIGTERM and SIGINT itself and, unless told
// otherwise, shuts its engine down at once: every attachment of the process
// dies under whatever statement runs ("invalid database handle"). A program
// that handles those signals as a request to stop after its work under way
// (the link: StopSignals) calls this once, before or after it attaches; the
// library then leaves the attachments alone and the program detaches them
// when it ends. Throws LinkError when the library refuses.
void KeepAttachmentsOnStopSignals();

class Attachment {
 public:
  // Opens `path` ("host:/path" goes to a server) as `user` with character
  // set UTF8 and SQL dialect 3.
  Attachment(const std::string& path, const std::string& user, const std::string& password);
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  isc_db_handle* Handle() { return &handle_; }

 private:
  isc_db_handle handle_ = 0;
};

// A transaction in Firebird's default mode (snapshot, read-write, waiting
// on locks). Rolled back by the destructor unless it was committed.
class TransactionHandle {
 public:
  // Read and write, snapshot, waiting for locks as long as they are held.
  explicit TransactionHandle(Attachment& attachment);
  // The same, but a lock another connection holds (a row, or a table its
  // statements use) is waited for at most `lockTimeoutSeconds` (at least 1);
  // then the statement, or the commit that needs the lock, fails.
  TransactionHandle(Attachment& attachment, int lockTimeoutSeconds);
  ~TransactionHandle();
  TransactionHandle(const TransactionHandle&) = delete;
  TransactionHandle& operator=(const TransactionHandle&) = delete;

  // Throws on failure; the transaction is then rolled back and ended.
  void Commit();
  // Never throws.
  void Rollback() noexcept;
  bool Open() const { return handle_ != 0; }
  isc_tr_handle* Handle() { return &handle_; }

 private:
  isc_tr_handle handle_ = 0;
};

class Statement {
 public:
  // Prepares `sql` in `transaction`. Throws LinkError when Firebird refuses it.
  Statement(Attachment& attachment, TransactionHandle& transaction, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const std::string& Sql() const { return sql_; }
  int ParameterCount() const;
  // A definition (create, alter, drop): may change what other prepared
  // statements refer to.
  bool IsDefinition() const;
  bool ReturnsRows() const { return !columns_.empty(); }
  const std::vector<ColumnDescription>& Columns() const { return columns_; }

  // Binds `parameters` (exactly ParameterCount of them) and runs the
  // statement in `transaction`; a select's rows then come with Fetch.
  void Execute(TransactionHandle& transaction, const std::vector<Parameter>& parameters);
  // Moves to the next row; false at the end (the cursor is then closed).
  bool Fetch();
  // The current row's value of `column` as text; nothing for SQL null.
  // NUMERICs as exact decimals with their own scale, at most four ("12.50");
  // a text blob is read within the transaction the statement ran in.
  std::optional<std::string> Value(int column) const;
  // Ends an open cursor (before its last row); nothing when none is open.
  void CloseCursor() noexcept;
  // Rows inserted, updated or deleted by the last Execute.
  long RowsAffected();

 private:
  struct Buffers;
  std::string sql_;
  isc_db_handle* attachment_;
  isc_stmt_handle handle_ = 0;
  int type_ = 0;
  isc_tr_handle* executedIn_ = nullptr;
  bool cursorOpen_ = false;
  bool singletonRow_ = false;  // execute2 returned the only row
  std::unique_ptr<Buffers> buffers_;
  std::vector<ColumnDescription> columns_;
};

}  // namespace kalvento::firebird
