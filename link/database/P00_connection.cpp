#include "P00_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kalvento {
namespace {

namespace fs = std::filesystem;

// Firebird's own text of the last failure (the driver's summary after it).
std::string ErrorText(const QSqlError& error) { return error.text().trimmed().toStdString(); }

// A money value goes in as decimal text that Firebird itself turns into an
// exact NUMERIC; the driver would otherwise multiply a double.
constexpr std::string_view kMoneyPlaceholder = "cast(cast(? as varchar(32)) as numeric(18,4))";

// The statement as sent: every "?" whose value is money replaced by
// kMoneyPlaceholder. Question marks inside quotes and comments are text, not
// parameters. Throws LinkError when the number of values does not match.
std::string WithMoneyPlaceholders(std::string_view sql, const SqlParams& params) {
  std::string out;
  out.reserve(sql.size() + 64);
  std::size_t placeholder = 0;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {  // literal or quoted name; a doubled quote stays inside
      std::size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = std::min(end + 1, sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t end = std::min(sql.find('\n', i), sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? sql.size() : close + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '?') {
      if (placeholder < params.size() && std::holds_alternative<Currency>(params[placeholder].Value())) {
        out.append(kMoneyPlaceholder);
      } else {
        out.push_back(c);
      }
      ++placeholder;
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  if (placeholder != params.size()) {
    throw LinkError("Naredba ima " + std::to_string(placeholder) + " parametara, a dato je " +
                    std::to_string(params.size()) + " vrednosti: " + std::string(sql));
  }
  return out;
}

QVariant ToVariant(const SqlValue& value) {
  struct Visitor {
    QVariant operator()(std::monostate) const { return QVariant(QMetaType(QMetaType::QString)); }
    QVariant operator()(const std::string& text) const { return QString::fromStdString(text); }
    QVariant operator()(std::int64_t number) const { return QVariant(static_cast<qlonglong>(number)); }
    QVariant operator()(Currency money) const { return QString::fromStdString(money.Format(4)); }
  };
  return std::visit(Visitor{}, value.Value());
}

// The driver describes a column by its Firebird storage: a text's length in
// bytes of the connection's character set (UTF8: four a character); a
// decimal's scale as its precision, and its digits as its length when it
// could look them up for a table's column, otherwise the storage's bytes.
SqlColumn Describe(const QSqlField& field) {
  constexpr int kUtf8BytesPerCharacter = 4;
  SqlColumn column;
  column.name = field.name().toStdString();
  column.required = field.requiredStatus() == QSqlField::Required;
  switch (field.metaType().id()) {
    case QMetaType::QString:
      column.kind = SqlColumn::Kind::Text;
      column.size = std::max(1, field.length() / kUtf8BytesPerCharacter);
      break;
    case QMetaType::Short:
    case QMetaType::Int:
      column.kind = SqlColumn::Kind::Whole;
      column.size = field.length() == 2 ? 2 : 4;
      break;
    case QMetaType::LongLong:
      column.kind = SqlColumn::Kind::Whole;
      column.size = 8;
      break;
    case QMetaType::Double:
      if (field.precision() <= 0) break;  // a real number, not a NUMERIC
      column.kind = SqlColumn::Kind::Decimal;
      column.scale = field.precision();
      if (!field.tableName().isEmpty()) {
        column.precision = field.length();
      } else {
        column.precision = field.length() <= 2 ? 4 : field.length() <= 4 ? 9 : 18;
      }
      break;
    default:
      break;
  }
  return column;
}

// The exact decimal text of a NUMERIC value with `scale` decimals (at most
// four, the fixed-point limit). The driver hands the value over as the
// double nearest to it; below 10^15 units of the last place (every
// NUMERIC(15,s) column, and sums of them below 10^13) that double lies within
// a quarter unit of the stored value, so rounding its exact binary value to
// the column's decimals gives the stored digits back. The driver's own text
// of the double ("1e+05" for 100000.00) is never used. Larger values, which
// the double can no longer tell apart, are refused rather than guessed.
std::string DecimalText(const QVariant& value, int scale, const std::string& column) {
  const int decimals = std::min(scale, 4);
  if (value.metaType().id() != QMetaType::Double) {
    // A driver that hands over exact digits: taken as they are.
    const std::string text = value.toString().toStdString();
    const auto exact = Currency::Parse(text);
    if (!exact) throw LinkError("Vrednost \"" + text + "\" kolone " + column + " nije broj");
    return exact->Rounded(decimals).Format(decimals);
  }
  constexpr double kExactUnits = 1e15;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::fabs(number) * std::pow(10.0, scale) >= kExactUnits) {
    throw LinkError("Vrednost kolone " + column + " je van opsega koji se tacno cita iz baze");
  }
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, decimals);
  if (error != std::errc()) throw LinkError("Vrednost kolone " + column + " nije broj");
  std::string text(digits, end);
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);  // "-0.00"
  return text;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Writes the file's data to the disk before it is renamed into place, so a
// power cut cannot leave an empty file under the database's name.
void SyncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  const int rc = ::fsync(fd);
  const int savedErrno = errno;
  ::close(fd);
  if (rc != 0) throw std::system_error(savedErrno, std::generic_category());
}

}  // namespace

ConnectionSettings ConnectionSettings::FromMachine(const MachineSettings& machine, std::string dbPath,
                                                   std::string firebirdConfDir) {
  ConnectionSettings settings;
  settings.dbPath = std::move(dbPath);
  settings.firebirdConfDir = std::move(firebirdConfDir);
  if (std::string user = machine.Value("Database", "User"); !user.empty()) settings.user = std::move(user);
  settings.password = machine.Value("Database", "Password");
  return settings;
}

bool IsServerPath(std::string_view dbPath) {
  const std::size_t colon = dbPath.find(':');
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
  const fs::path target(dbPath);
  std::string partialName = ".";
  partialName += target.filename().string();
  partialName += ".copying";
  const fs::path partial = target.parent_path() / partialName;
  try {
    fs::copy_file(cleanDatabase, partial, fs::copy_options::overwrite_existing);
    SyncFile(partial);
    fs::rename(partial, target);
  } catch (const std::exception& e) {
    fs::remove(partial, ec);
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
    if (SameNameIgnoringCase(names_[static_cast<std::size_t>(i)], name)) return i;
  }
  throw LinkError("Nema kolone " + std::string(name) + " u rezultatu upita");
}

const std::string& SqlRow::ColumnName(int column) const {
  Check(column);
  return names_[static_cast<std::size_t>(column)];
}

bool SqlRow::IsNull(int column) const {
  Check(column);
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
  throw LinkError("Vrednost \"" + text + "\" kolone " + names_[static_cast<std::size_t>(column)] +
                  " nije ceo broj");
}

Currency SqlRow::Money(int column) const {
  if (IsNull(column)) return Currency();
  const std::string& text = *values_[static_cast<std::size_t>(column)];
  if (const auto money = Currency::Parse(text)) return *money;
  throw LinkError("Vrednost \"" + text + "\" kolone " + names_[static_cast<std::size_t>(column)] +
                  " nije broj");
}

// --- TFormConnection ------------------------------------------------------

TFormConnection::TFormConnection(const ConnectionSettings& settings) : dbPath_(settings.dbPath) {
  if (!settings.firebirdConfDir.empty()) {
    // Read by the Firebird library when it first loads its settings; it must
    // be in place before the first database is opened in this process.
    ::setenv("FIREBIRD", settings.firebirdConfDir.c_str(), 1);
  }
  name_ = QStringLiteral("Brovinta@%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
  std::string failure;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
    if (!db.isValid()) {
      failure = "Qt-ov upravljač baze QIBASE (Firebird) nije instaliran";
    } else {
      db.setDatabaseName(QString::fromStdString(settings.dbPath));
      db.setUserName(QString::fromStdString(settings.user));
      db.setPassword(QString::fromStdString(settings.password));
      db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
      if (!db.open()) failure = ErrorText(db.lastError());
    }
  }
  if (!failure.empty()) {
    QSqlDatabase::removeDatabase(name_);
    throw LinkError(failure);
  }
}

TFormConnection::~TFormConnection() {
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase TFormConnection::Database() const { return QSqlDatabase::database(name_, false); }

void TFormConnection::JoinGroup() {
  if (groupOpen_ || inTransaction_ || groupScopes_ == 0) return;
  QSqlDatabase db = Database();
  if (!db.transaction()) throw LinkError(ErrorText(db.lastError()));
  groupOpen_ = true;
}

void TFormConnection::CommitGroup() {
  if (!groupOpen_) return;
  groupOpen_ = false;
  QSqlDatabase db = Database();
  if (db.commit()) return;
  const std::string failure = ErrorText(db.lastError());
  db.rollback();
  throw LinkError(failure);
}

void TFormConnection::RollbackGroup() {
  if (!groupOpen_) return;
  groupOpen_ = false;
  Database().rollback();
}

// --- StatementGroup ---------------------------------------------------------

StatementGroup::StatementGroup(TFormConnection& connection) : connection_(connection) {
  ++connection_.groupScopes_;
}

StatementGroup::~StatementGroup() {
  if (--connection_.groupScopes_ > 0) return;
  try {
    connection_.CommitGroup();
  } catch (const LinkError&) {
    // Selects only: nothing to lose.
  }
}

// --- Transaction ----------------------------------------------------------

Transaction::Transaction(TFormConnection& connection) : connection_(connection) {
  if (connection_.inTransaction_) throw LinkError("Transakcija je već otvorena");
  if (connection_.groupOpen_) {
    // The selects before it become part of it.
    connection_.groupOpen_ = false;
  } else {
    QSqlDatabase db = connection_.Database();
    if (!db.transaction()) throw LinkError(ErrorText(db.lastError()));
  }
  connection_.inTransaction_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  connection_.Database().rollback();
  connection_.inTransaction_ = false;
}

void Transaction::Commit() {
  if (!open_) throw LinkError("Transakcija je već završena");
  QSqlDatabase db = connection_.Database();
  const bool committed = db.commit();
  std::string failure;
  if (!committed) {
    failure = ErrorText(db.lastError());
    db.rollback();
  }
  open_ = false;
  connection_.inTransaction_ = false;
  if (!committed) throw LinkError(failure);
}

// --- SqlQuery -------------------------------------------------------------

SqlQuery::SqlQuery(TFormConnection& connection) : connection_(connection), query_(connection.Database()) {}

SqlQuery::~SqlQuery() = default;

void SqlQuery::Close() {
  // A fresh query object: the driver ends the old one's statement and, outside
  // a Transaction, commits the transaction it ran in.
  query_ = QSqlQuery(connection_.Database());
  row_ = SqlRow();
  columns_.clear();
  scales_.clear();
}

void SqlQuery::Run(std::string_view sql, const SqlParams& params, Kind kind) {
  Close();
  // A select read row by row keeps its own transaction while other
  // statements run; a group's transaction cannot wait for it.
  if (kind == Kind::Cursor) {
    connection_.CommitGroup();
  } else {
    connection_.JoinGroup();
  }
  const bool select = kind != Kind::Write;
  const std::string text = WithMoneyPlaceholders(sql, params);
  query_.setForwardOnly(true);
  // NUMERIC values come as the driver's double itself (DecimalText turns it
  // into exact digits), never as the driver's text of it.
  query_.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
  if (!query_.prepare(QString::fromStdString(text))) {
    const std::string failure = ErrorText(query_.lastError());
    Close();
    throw LinkError(failure);
  }
  for (const SqlValue& value : params) query_.addBindValue(ToVariant(value));
  if (!query_.exec()) {
    const std::string failure = ErrorText(query_.lastError());
    Close();
    if (kind == Kind::Write) connection_.RollbackGroup();
    throw LinkError(failure);
  }
  if (select) {
    const QSqlRecord record = query_.record();
    row_.names_.clear();
    for (int i = 0; i < record.count(); ++i) {
      row_.names_.push_back(record.fieldName(i).toStdString());
      // The driver reports a NUMERIC column's decimals as its precision.
      scales_.push_back(record.field(i).metaType().id() == QMetaType::Double ? record.field(i).precision() : -1);
      columns_.push_back(Describe(record.field(i)));
    }
  }
}

long SqlQuery::Exec(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Write);
  const long affected = query_.numRowsAffected();
  Close();
  // Durable now, as a statement of its own would be.
  connection_.CommitGroup();
  return affected < 0 ? 0 : affected;
}

void SqlQuery::Open(std::string_view sql, const SqlParams& params) { Run(sql, params, Kind::Cursor); }

bool SqlQuery::Next() {
  if (!query_.isActive() || !query_.isSelect()) return false;
  if (!query_.next()) {
    const QSqlError error = query_.lastError();
    Close();
    if (error.isValid()) throw LinkError(ErrorText(error));
    return false;
  }
  row_.values_.assign(row_.names_.size(), std::nullopt);
  for (std::size_t i = 0; i < row_.names_.size(); ++i) {
    const QVariant value = query_.value(static_cast<int>(i));
    if (value.isNull()) continue;
    row_.values_[i] = scales_[i] >= 0 ? DecimalText(value, scales_[i], row_.names_[i]) : value.toString().toStdString();
  }
  return true;
}

std::optional<SqlRow> SqlQuery::SelectFirst(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Select);
  std::optional<SqlRow> first;
  if (Next()) first = row_;
  Close();
  return first;
}

std::vector<SqlRow> SqlQuery::SelectAll(std::string_view sql, const SqlParams& params) {
  Run(sql, params, Kind::Select);
  std::vector<SqlRow> rows;
  while (Next()) rows.push_back(row_);
  return rows;
}

}  // namespace kalvento
