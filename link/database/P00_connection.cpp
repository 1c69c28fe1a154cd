#include "P00_connection.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "AsciiText.h"
#include "FirebirdClient.h"
#include "ReplacingFile.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;

}  // namespace

ConnectionSettings ConnectionSettings::FromMachine(const MachineSettings& machine, std::string dbPath,
                                                   std::string firebirdConfDir) {
  ConnectionSettings settings;
  settings.dbPath = std::move(dbPath);
  settings.firebirdConfDir = std::move(firebirdConfDir);
  // An empty setting leaves the default user of ConnectionSettings in force.
  if (std::string user = machine.Value("Database", "User"); !user.empty()) settings.user = std::move(user);
  settings.password = machine.Value("Database", "Password");
  return settings;
}

bool IsServerPath(std::string_view dbPath) {
  const std::size_t colon = dbPath.find(':');
  // "srv/3050:/data/a.fdb" has its first colon at 8 and starts with a letter, so it is a server
  // path. A name without a colon, or starting with one, is local. A relative local path holding a
  // colon has to begin with "." to be taken as local.
  if (colon == std::string_view::npos || colon == 0) return false;
  // A local path may hold a colon further on ("/data/a:b.fdb", "./x:y").
  return dbPath.front() != '/' && dbPath.front() != '.';
}

bool CopyCleanDatabaseIfMissing(const std::string& dbPath, const std::string& cleanDatabase) {
  if (IsServerPath(dbPath)) return false;
  std::error_code ec;
  if (fs::exists(dbPath, ec)) return false;
  if (!fs::is_regular_file(cleanDatabase, ec)) {
    throw LinkError("Nema čiste baze podataka " + cleanDatabase);
  }
  try {
    // A new file of its own (never through a link a member of the shop's
    // group put under the temporary name), on the disk before it is renamed
    // into place, so a power cut cannot leave an empty file under the
    // database's name.
    CopyIntoReplacingFile(cleanDatabase, dbPath, 0660);
  } catch (const std::exception& e) {
    throw LinkError("Ne mogu da kopiram čistu bazu " + cleanDatabase + " u " + dbPath + ": " + e.what());
  }
  return true;
}

// --- SqlRow ---------------------------------------------------------------

void SqlRow::Check(int column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw LinkError("Nema kolone broj " + std::to_string(column) + " u rezultatu upita");
  }
}

int SqlRow::Index(std::string_view name) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    if (AsciiEqualIgnoringCase(names_[static_cast<std::size_t>(i)], name)) return i;
  }
  throw LinkError("Nema kolone " + std::string(name) + " u rezultatu upita");
}

const std::string& SqlRow::ColumnName(int column) const {
  Check(column);
  return names_[static_cast<std::size_t>(column)];
}

bool SqlRow::IsNull(int column) const {
  Check(column);
  // SqlQuery::Next gives values_ as many entries as names_, so for a fetched row a position that
  // passes Check is valid in both.
  return !values_[static_cast<std::size_t>(column)].has_value();
}

std::string SqlRow::Text(int column) const {
  Check(column);
  return values_[static_cast<std::size_t>(column)].value_or(std::string());
}

std::int64_t SqlRow::Int(int column) const {
  if (IsNull(column)) return 0;
  const std::string& text = *values_[static_cast<std::size_t>(column)];
  std::int64_t number = 0;
  const char* const end = text.data() + text.size();
  if (const auto [ptr, ec] = std::from_chars(text.data(), end, number); ec == std::errc() && ptr == end) {
    return number;
  }
  if (const auto money = Currency::Parse(text); money && money->Units() % Currency::kScale == 0) {
    return money->Units() / Currency::kScale;
  }
  throw LinkError("Vrednost \"" + text + "\" kolone " + names_[static_cast<std::size_t>(column)] + " nije ceo broj");
}

Currency SqlRow::Money(int column) const {
  if (IsNull(column)) return Currency();
  const std::string& text = *values_[static_cast<std::size_t>(column)];
  if (const auto money = Currency::Parse(text)) return *money;
  throw LinkError("Vrednost \"" + text + "\" kolone " + names_[static_cast<std::size_t>(column)] + " nije broj");
}

// --- TFormConnection ------------------------------------------------------

namespace {

// Distinct statements kept per connection: every statement of the link's
// daily work, with room to spare; beyond it a statement is dropped after use.
constexpr std::size_t kMaxKeptStatements = 256;
// Currency counts ten-thousandths (Currency::kScale).
constexpr int kCurrencyDecimals = 4;
// Ties kCurrencyDecimals to the unit of Currency. Were the two to differ, money would be bound off
// by a power of ten.
static_assert(Currency::kScale == 10000);

// Converts in order, since parameters match the "?" marks by position. The visitor has to accept
// every alternative of SqlValue::Storage. Money of 12.50 becomes 125000 units at scale 4.
std::vector<firebird::Parameter> ToParameters(const SqlParams& params) {
  struct Visitor {
    firebird::Parameter operator()(std::monostate) const { return std::monostate(); }
    firebird::Parameter operator()(const std::string& text) const { return text; }
    firebird::Parameter operator()(std::int64_t number) const { return number; }
    firebird::Parameter operator()(Currency money) const { return firebird::Scaled{money.Units(), kCurrencyDecimals}; }
  };
  std::vector<firebird::Parameter> parameters;
  parameters.reserve(params.size());
  for (const SqlValue& value : params) parameters.push_back(std::visit(Visitor{}, value.Value()));
  return parameters;
}

// What an export needs to know of a column, from Firebird's description: a
// text's width in characters (UTF8: up to four bytes each), a whole number's
// bytes, a NUMERIC's digits and decimals.
SqlColumn Describe(const firebird::ColumnDescription& column) {
  constexpr int kUtf8BytesPerCharacter = 4;
  SqlColumn described;
  described.name = column.alias;
  described.required = !column.nullable;
  switch (column.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      described.kind = SqlColumn::Kind::Text;
      // 80 bytes of storage give 20 characters. Storage under four bytes would divide to 0, so the
      // width is held at 1 or more.
      described.size = std::max(1, column.length / kUtf8BytesPerCharacter);
      break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // The same storage types carry whole numbers and NUMERICs; only the scale tells them apart.
      if (column.scale == 0) {
        described.kind = SqlColumn::Kind::Whole;
        described.size = column.length;
      } else {
        described.kind = SqlColumn::Kind::Decimal;
        // Firebird gives decimals as a negative scale: -2 becomes 2 digits after the point.
        described.scale = -column.scale;
        // A computed decimal: the digits its storage holds.
        described.precision = column.length <= 2 ? 4 : column.length <= 4 ? 9 : 18;
      }
      break;
    default:
      break;
  }
  return described;
}

}  // namespace

TFormConnection::TFormConnection(const ConnectionSettings& settings) : dbPath_(settings.dbPath) {
  if (!settings.firebirdConfDir.empty()) {
    // Read by the Firebird library when it first loads its settings; it must
    // be in place before the first database is opened in this process.
    ::setenv("FIREBIRD", settings.firebirdConfDir.c_str(), 1);
  }
  attachment_ = std::make_unique<firebird::Attachment>(settings.dbPath, settings.user, settings.password);
}

TFormConnection::~TFormConnection() {
  // Statements and the transaction belong to the attachment: released first.
  kept_.clear();
  transaction_.reset();
  attachment_.reset();
}

// The two flags are never set together: JoinGroup does nothing inside a Transaction, and a
// Transaction clears groupOpen_ when it takes the group over. Without either, the caller must
// start a transaction of its own.
firebird::TransactionHandle* TFormConnection::SharedTransaction() {
  return (inTransaction_ || groupOpen_) ? transaction_.get() : nullptr;
}

void TFormConnection::JoinGroup() {
  if (groupOpen_ || inTransaction_ || groupScopes_ == 0) return;
  transaction_ = std::make_unique<firebird::TransactionHandle>(*attachment_);
  // Set only after the transaction has started, so a failed start leaves the group closed and the
  // next statement can try again.
  groupOpen_ = true;
}

void TFormConnection::CommitGroup() {
  if (!groupOpen_) return;
  // The flag and the pointer are cleared before the commit, so the connection is already out of
  // the group if Commit throws.
  groupOpen_ = false;
  const std::unique_ptr<firebird::TransactionHandle> group = std::move(transaction_);
  group->Commit();
}

void TFormConnection::RollbackGroup() {
  if (!groupOpen_) return;
  groupOpen_ = false;
  // Destroying the uncommitted handle rolls it back.
  transaction_.reset();
}

// A kept statement is moved out of the store while in use, so a second query running the same text
// at the same time gets a statement of its own. That is why kept_ holds a list for each text. The
// transaction matters only for preparing a new statement; the caller passes it again to Execute.
std::unique_ptr<firebird::Statement> TFormConnection::Prepared(const std::string& sql,
                                                               firebird::TransactionHandle& transaction) {
  if (const auto found = kept_.find(sql); found != kept_.end() && !found->second.empty()) {
    std::unique_ptr<firebird::Statement> statement = std::move(found->second.back());
    found->second.pop_back();
    --keptCount_;
    return statement;
  }
  return std::make_unique<firebird::Statement>(*attachment_, transaction, sql);
}

void TFormConnection::Keep(std::unique_ptr<firebird::Statement> statement, int generation) {
  // A statement turned away here is destroyed on return, as this method owns it. One prepared at
  // generation 3 and handed back after a definition raised the count to 4 is dropped this way.
  if (generation != generation_ || statement->IsDefinition() || keptCount_ >= kMaxKeptStatements) return;
  // A cursor left open has to end before the statement can be executed again.
  statement->CloseCursor();
  const std::string sql = statement->Sql();
  kept_[sql].push_back(std::move(statement));
  ++keptCount_;
}

void TFormConnection::ForgetPrepared() {
  kept_.clear();
  keptCount_ = 0;
  // Statements still held by running queries are not in kept_; the new number makes Keep refuse
  // them when they come back.
  ++generation_;
}

// Looks each column up once and remembers the answer, including 0 for a column not found or
// without a precision. SelectFirst does not describe its columns, so the lookup cannot call itself
// again.
int TFormConnection::DeclaredPrecision(const std::string& relation, const std::string& field) {
  const auto key = std::make_pair(relation, field);
  if (const auto found = precisions_.find(key); found != precisions_.end()) return found->second;
  SqlQuery query(*this);
  const auto row = query.SelectFirst(
      "select f.rdb$field_precision from rdb$relation_fields r "
      "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
      "where r.rdb$relation_name = ? and r.rdb$field_name = ?",
      {relation, field});
  const int precision = row ? static_cast<int>(row->Int(0)) : 0;
  precisions_[key] = precision;
  return precision;
}

// --- StatementGroup ---------------------------------------------------------

StatementGroup::StatementGroup(TFormConnection& connection) : connection_(connection) { ++connection_.groupScopes_; }

StatementGroup::~StatementGroup() {
  // An inner group leaves the shared transaction to the outermost one.
  if (--connection_.groupScopes_ > 0) return;
  try {
    connection_.CommitGroup();
  } catch (const LinkError&) {
    // Selects only: nothing to lose.
  }
}

void TFormConnection::PassGate() {
  if (!gate_ || inGate_) return;
  inGate_ = true;
  try {
    gate_();
  } catch (...) {
    inGate_ = false;
    throw;
  }
  inGate_ = false;
}

// --- Transaction ----------------------------------------------------------

void CommitAndRelease(std::optional<Transaction>& transaction) {
  if (!transaction) return;
  try {
    transaction->Commit();
  } catch (...) {
    transaction.reset();
    throw;
  }
  transaction.reset();
}

Transaction::Transaction(TFormConnection& connection) : connection_(connection) {
  connection_.PassGate();
  if (connection_.inTransaction_) throw LinkError("Transakcija je već otvorena");
  if (connection_.groupOpen_) {
    // The selects before it become part of it.
    connection_.groupOpen_ = false;
  } else {
    connection_.transaction_ = std::make_unique<firebird::TransactionHandle>(*connection_.attachment_);
  }
  connection_.inTransaction_ = true;
  ++connection_.transactionsBegun_;
}

Transaction::Transaction(TFormConnection& connection, int lockTimeoutSeconds) : connection_(connection) {
  if (connection_.inTransaction_) throw LinkError("Transakcija je već otvorena");
  if (connection_.groupOpen_) connection_.CommitGroup();
  connection_.transaction_ =
      std::make_unique<firebird::TransactionHandle>(*connection_.attachment_, lockTimeoutSeconds);
  connection_.inTransaction_ = true;
  ++connection_.transactionsBegun_;
}

Transaction::~Transaction() {
  // After Commit the connection may already hold another transaction, which must not be touched
  // here.
  if (!open_) return;
  connection_.transaction_.reset();
  connection_.inTransaction_ = false;
}

void Transaction::Commit() {
  if (!open_) throw LinkError("Transakcija je već završena");
  // Ownership is given up before committing, so a failed commit leaves the connection free for a
  // new Transaction and the destructor has nothing left to do.
  open_ = false;
  connection_.inTransaction_ = false;
  const std::unique_ptr<firebird::TransactionHandle> transaction = std::move(connection_.transaction_);
  transaction->Commit();
}

// --- SqlQuery -------------------------------------------------------------

SqlQuery::SqlQuery(TFormConnection& connection) : connection_(connection) {}

SqlQuery::~SqlQuery() { Close(); }

// Can be called repeatedly, also with nothing open. The statement goes back first, so its cursor
// is closed while its transaction still exists.
void SqlQuery::Close() {
  if (statement_) connection_.Keep(std::move(statement_), generation_);
  if (ownTransaction_) {
    // What is left is a select's: its end changes nothing.
    try {
      ownTransaction_->Commit();
    } catch (const LinkError&) {
    }
    ownTransaction_.reset();
  }
  row_ = SqlRow();
  columns_.clear();
}

void SqlQuery::Run(std::string_view sql, const SqlParams& params, Kind kind) {
  connection_.PassGate();
  Close();
  // A select read row by row keeps its own transaction while other
  // statements run; a group's transaction cannot wait for it.
  if (kind == Kind::Cursor) {
    connection_.CommitGroup();
  } else {
    connection_.JoinGroup();
  }
  firebird::TransactionHandle* transaction = connection_.SharedTransaction();
  try {
    if (transaction == nullptr) {
      ownTransaction_ = std::make_unique<firebird::TransactionHandle>(*connection_.attachment_);
      transaction = ownTransaction_.get();
    }
    generation_ = connection_.generation_;
    statement_ = connection_.Prepared(std::string(sql), *transaction);
    // A kept statement holds on to the tables it names: a definition could
    // not drop or change them.
    if (statement_->IsDefinition()) connection_.ForgetPrepared();
    statement_->Execute(*transaction, ToParameters(params));
    if (kind == Kind::Write && ownTransaction_) {
      // Durable now, as a statement of its own.
      const std::unique_ptr<firebird::TransactionHandle> own = std::move(ownTransaction_);
      own->Commit();
    }
  } catch (const LinkError&) {
    ownTransaction_.reset();  // rolled back
    Close();
    if (kind == Kind::Write) connection_.RollbackGroup();
    throw;
  }
  if (kind != Kind::Write) {
    for (const firebird::ColumnDescription& column : statement_->Columns()) row_.names_.push_back(column.alias);
    if (kind == Kind::Cursor) DescribeColumns();
  }
}

void SqlQuery::DescribeColumns() {
  // Copied: a lookup of a declared precision may run statements of its own.
  const std::vector<firebird::ColumnDescription> described = statement_->Columns();
  for (const firebird::ColumnDescription& column : described) {
    SqlColumn sqlColumn = Describe(column);
    if (sqlColumn.kind == SqlColumn::Kind::Decimal && !column.relation.empty() && !column.field.empty()) {
      // A NUMERIC(10,2) stored in 8 bytes is first described with 18 digits; the table's
      // definition corrects that to 10. Computed columns name no table and keep the storage's
      // figure.
      if (const int declared = connection_.DeclaredPrecision(column.relation, column.field); declared > 0) {
        sqlColumn.precision = declared;
      }
    }
    columns_.push_back(std::move(sqlColumn));
  }
}

long SqlQuery::Exec(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Write);
  long affected = 0;
  try {
    // Has to be read before Close gives the statement away.
    affected = statement_->RowsAffected();
  } catch (const LinkError&) {
    // Done and committed; only the count is unknown.
  }
  Close();
  // Durable now, as a statement of its own would be.
  connection_.CommitGroup();
  // A negative count is reported as 0.
  return affected < 0 ? 0 : affected;
}

void SqlQuery::Open(std::string_view sql, const SqlParams& params) { Run(sql, params, Kind::Cursor); }

bool SqlQuery::Next() {
  // Covers a query never run, one closed or read to its end, and a statement without rows, so
  // calling Next again after the end stays false.
  if (!statement_ || !statement_->ReturnsRows()) return false;
  bool fetched = false;
  try {
    fetched = statement_->Fetch();
  } catch (const LinkError&) {
    Close();
    throw;
  }
  if (!fetched) {
    // Ends the select's own transaction as soon as the last row has been read, without waiting for
    // the caller.
    Close();
    return false;
  }
  row_.values_.assign(row_.names_.size(), std::nullopt);
  for (std::size_t i = 0; i < row_.names_.size(); ++i) row_.values_[i] = statement_->Value(static_cast<int>(i));
  return true;
}

std::optional<SqlRow> SqlQuery::SelectFirst(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Select);
  std::optional<SqlRow> first;
  // Copied out, because Close empties row_.
  if (Next()) first = row_;
  Close();
  return first;
}

// Needs no Close after the loop: the Next that finds no further row has already closed the query.
std::vector<SqlRow> SqlQuery::SelectAll(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Select);
  std::vector<SqlRow> rows;
  while (Next()) rows.push_back(row_);
  return rows;
}

}  // namespace kalvento
