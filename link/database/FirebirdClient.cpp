/*
 * Wraps Firebird's C interface: attachments, transactions, and prepared statements whose values go
 * in typed and come out as text. A Statement is prepared once, with buffers sized from what
 * Firebird describes; Execute binds values and runs it, Fetch steps to a row, and Value turns one
 * column of that row into text. Database calls fill a status vector, which Check turns into a
 * LinkError, while clean-up drops its failures. The attachment must outlive its transactions and
 * statements, and the transaction of the last Execute must still be active when a blob column is
 * read.
 */
#include "FirebirdClient.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "LinkError.h"

namespace kalvento::firebird {
namespace {

// Firebird's character set numbers, compared in Value with a CHAR column's subtype; they decide
// how many bytes the column reserves per character, 3 for this one and 4 for the next.
constexpr short kCharsetUnicodeFss = 3;
constexpr short kCharsetUtf8 = 4;
// Decimals a value keeps on its way out: the fixed-point money's limit.
constexpr int kMaxDecimals = 4;

using Status = ISC_STATUS[ISC_STATUS_LENGTH];

// A success that carries warnings also starts with 1 but has a zero code in second place, so both
// places are tested; otherwise a warning would be thrown as an error.
bool Failed(const Status& status) { return status[0] == 1 && status[1] != 0; }

// Firebird's own lines for the failure, joined.
std::string ErrorText(const Status& status) {
  std::string text;
  const ISC_STATUS* next = status;
  char line[1024];
  // fb_interpret moves `next` past each message it renders and returns 0 when none is left, which
  // ends the loop.
  while (fb_interpret(line, sizeof line, &next) > 0) {
    if (!text.empty()) text += " - ";
    text += line;
  }
  return text.empty() ? std::string("Nepoznata greska baze podataka") : text;
}

void Check(const Status& status) {
  if (Failed(status)) throw LinkError(ErrorText(status));
}

// The area comes from calloc, so it must go back through free, not delete. It does not own the
// value buffers its entries point to.
struct FreeDescriptorArea {
  void operator()(XSQLDA* area) const { std::free(area); }
};
using DescriptorArea = std::unique_ptr<XSQLDA, FreeDescriptorArea>;

DescriptorArea NewArea(short variables) {
  // One entry is the least an XSQLDA holds, so a count of 0 still gets one. sqln records the
  // capacity; Firebird reports the number really needed in sqld, and the constructor of Statement
  // compares the two.
  const short count = std::max<short>(variables, 1);
  auto* area = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(count)));
  if (area == nullptr) throw std::bad_alloc();
  area->version = SQLDA_VERSION1;
  area->sqln = count;
  return DescriptorArea(area);
}

// Storage a fetched value of this type needs.
std::size_t StorageBytes(const XSQLVAR& variable) {
  // The lowest bit of sqltype only says whether nulls are possible, so it is masked off before the
  // type is compared.
  switch (variable.sqltype & ~1) {
    case SQL_VARYING:
      // A VARCHAR value is preceded by its length in a short, which sqllen does not count.
      return static_cast<std::size_t>(variable.sqllen) + sizeof(short);
    case SQL_BOOLEAN:
      return 1;
    default:
      // At least 8 bytes, enough for the widest integers, a double, a timestamp or a blob id.
      return std::max<std::size_t>(static_cast<std::size_t>(variable.sqllen), 8);
  }
}

std::uint64_t PowerOfTen(int exponent) {
  std::uint64_t power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// An exact decimal of `units` in 10^-decimals steps; more than kMaxDecimals
// decimals are rounded half away from zero.
std::string DecimalText(std::int64_t units, int decimals) {
  const bool negative = units < 0;
  // The magnitude of the most negative value still fits.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  if (decimals > kMaxDecimals) {
    const std::uint64_t step = PowerOfTen(decimals - kMaxDecimals);
    // Rounds on the magnitude, so both signs round alike: 123456 units with 5 decimals have step
    // 10, giving 12345 with remainder 6, hence 12346 and the text "1.2346".
    magnitude = magnitude / step + (magnitude % step >= (step + 1) / 2 ? 1 : 0);
    decimals = kMaxDecimals;
  }
  const std::uint64_t unit = PowerOfTen(decimals);
  // The sign is decided after rounding, so a tiny negative does not become "-0.0000": -4 units
  // with 5 decimals round to 0 and lose the minus.
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += std::to_string(magnitude / unit);
  if (decimals > 0) {
    // The remainder loses its leading zeros as a number, so they are put back: -1205 units with 2
    // decimals split into 12 and "5", written as "-12.05".
    std::string fraction = std::to_string(magnitude % unit);
    text += '.';
    text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

std::string DateText(const std::tm& date) {
  return std::to_string(date.tm_year + 1900) + "-" + TwoDigits(date.tm_mon + 1) + "-" + TwoDigits(date.tm_mday);
}

std::string TimeText(const std::tm& time) {
  return TwoDigits(time.tm_hour) + ":" + TwoDigits(time.tm_min) + ":" + TwoDigits(time.tm_sec);
}

// The first `characters` characters of UTF-8 text (a CHAR column arrives
// padded with blanks to its full width in bytes).
std::string FirstCharacters(const char* bytes, std::size_t size, std::size_t characters) {
  // Each round takes one lead byte and then its continuation bytes, so a character is not split. A
  // CHAR(2) holding "č" arrives as 8 bytes; two characters are taken, "č" and one blank, 3 bytes
  // in all.
  std::size_t at = 0;
  for (std::size_t taken = 0; at < size && taken < characters; ++taken) {
    ++at;
    while (at < size && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(bytes, at);
}

// A value of a fetched column, from its buffer (which need not be aligned).
template <typename Value>
Value Stored(const char* data) {
  Value value{};
  std::memcpy(&value, data, sizeof value);
  return value;
}

template <typename Number>
std::string NumberText(Number value) {
  // to_chars gives the shortest text that reads back as the same number and ignores the locale, so
  // the decimal sign is a point on every machine.
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace

// --- Attachment -------------------------------------------------------------

namespace {

// Asked before the library shuts its engine down: non-zero refuses.
int RefuseShutdownOnSignal(const int reason, const int /*mask*/, void* /*argument*/) {
  // Only a shutdown caused by a signal is refused; one with another reason goes ahead.
  return reason == fb_shutrsn_signal ? 1 : 0;
}

}  // namespace

void KeepAttachmentsOnStopSignals() {
  Status status{};
  // Registered for the confirmation step, where the callback's answer can still stop the shutdown.
  // It holds for the whole client library, not for one attachment.
  fb_shutdown_callback(status, RefuseShutdownOnSignal, fb_shut_confirmation, nullptr);
  Check(status);
}

Attachment::Attachment(const std::string& path, const std::string& user, const std::string& password) {
  // The parameter block is a version byte followed by items, each a code, one length byte and the
  // value: a user "ana" becomes the code, 3, and the three letters.
  std::string parameters(1, static_cast<char>(isc_dpb_version1));
  const auto add = [&parameters](char item, const std::string& value) {
    // The length has a single byte; a longer value would be stored with a wrong length and garble
    // the items after it.
    if (value.size() > 255) throw LinkError("Podatak za prijavu na bazu je predugacak");
    parameters += item;
    parameters += static_cast<char>(value.size());
    parameters += value;
  };
  add(isc_dpb_user_name, user);
  if (!password.empty()) add(isc_dpb_password, password);
  // Makes Firebird deliver and accept text as UTF-8, on which FirstCharacters and the text binding
  // in Execute rely.
  add(isc_dpb_lc_ctype, "UTF8");
  Status status{};
  isc_attach_database(status, 0, path.c_str(), &handle_, static_cast<short>(parameters.size()), parameters.data());
  Check(status);
}

Attachment::~Attachment() {
  // The status is not looked at, because a destructor must not throw.
  Status status{};
  isc_detach_database(status, &handle_);
}

// --- TransactionHandle ---------------------------------------------------------

TransactionHandle::TransactionHandle(Attachment& attachment) {
  Status status{};
  // Without a parameter block Firebird's defaults apply: read and write, snapshot isolation, and
  // waiting for a lock with no time limit.
  isc_start_transaction(status, &handle_, 1, attachment.Handle(), 0, nullptr);
  Check(status);
}

TransactionHandle::TransactionHandle(Attachment& attachment, int lockTimeoutSeconds) {
  // At least one second; a negative number would otherwise turn into a huge unsigned one. As an
  // example of the bytes below, 300 seconds go out as 44, 1, 0, 0.
  const std::uint32_t seconds = static_cast<std::uint32_t>(std::max(lockTimeoutSeconds, 1));
  // Firebird's default parameters, and the time-out (4 bytes, low first).
  const char parameters[] = {isc_tpb_version3,
                             isc_tpb_write,
                             isc_tpb_concurrency,
                             isc_tpb_wait,
                             isc_tpb_lock_timeout,
                             4,
                             static_cast<char>(seconds & 0xff),
                             static_cast<char>((seconds >> 8) & 0xff),
                             static_cast<char>((seconds >> 16) & 0xff),
                             static_cast<char>((seconds >> 24) & 0xff)};
  Status status{};
  isc_start_transaction(status, &handle_, 1, attachment.Handle(), static_cast<unsigned short>(sizeof parameters),
                        parameters);
  Check(status);
}

// Work that was not committed is undone here. After a successful Commit the handle is 0, and
// Rollback does nothing.
TransactionHandle::~TransactionHandle() { Rollback(); }

void TransactionHandle::Commit() {
  Status status{};
  isc_commit_transaction(status, &handle_);
  if (!Failed(status)) return;
  const std::string failure = ErrorText(status);
  // A failed commit leaves the transaction alive, so it is rolled back before the failure is
  // passed on. The object is finished either way and cannot be committed a second time.
  Rollback();
  handle_ = 0;
  throw LinkError(failure);
}

// Does nothing once the transaction has ended. A failure is dropped and the handle zeroed all the
// same, so the destructor does not try again.
void TransactionHandle::Rollback() noexcept {
  if (handle_ == 0) return;
  Status status{};
  isc_rollback_transaction(status, &handle_);
  handle_ = 0;
}

// --- Statement ----------------------------------------------------------------

struct Statement::Buffers {
  DescriptorArea in;
  // Its entries keep raw pointers into columnData and outNull from the constructor on, so those
  // vectors must not be resized later.
  DescriptorArea out;
  // What Firebird described for each parameter; a value is bound in its own
  // exact form and Firebird converts it to this.
  std::vector<short> describedType;
  // Kept apart from the in area, because Execute overwrites the type and subtype there with those
  // of the bound value. For text, the subtype is the character set.
  std::vector<short> describedSubtype;
  // Text and numbers are copied into these slots, one per parameter, so that the pointers in the
  // in area stay valid while the statement runs.
  std::vector<std::string> text;
  std::vector<ISC_INT64> number;
  std::vector<short> inNull;
  std::vector<std::vector<char>> columnData;
  std::vector<short> outNull;
};

Statement::Statement(Attachment& attachment, TransactionHandle& transaction, const std::string& sql)
    : sql_(sql), attachment_(attachment.Handle()), buffers_(std::make_unique<Buffers>()) {
  Status status{};
  isc_dsql_allocate_statement(status, attachment_, &handle_);
  Check(status);

  // The number of columns is not known yet, so one entry is offered first. For three columns
  // Firebird reports sqld 3 against sqln 1, and the description is repeated into an area of three.
  buffers_->out = NewArea(1);
  isc_dsql_prepare(status, transaction.Handle(), &handle_, 0, sql_.c_str(), SQL_DIALECT_V6, buffers_->out.get());
  Check(status);
  if (buffers_->out->sqld > buffers_->out->sqln) {
    buffers_->out = NewArea(buffers_->out->sqld);
    isc_dsql_describe(status, &handle_, SQLDA_VERSION1, buffers_->out.get());
    Check(status);
  }
  // The same two steps for the parameters, which prepare does not describe.
  buffers_->in = NewArea(1);
  isc_dsql_describe_bind(status, &handle_, SQLDA_VERSION1, buffers_->in.get());
  Check(status);
  if (buffers_->in->sqld > buffers_->in->sqln) {
    buffers_->in = NewArea(buffers_->in->sqld);
    isc_dsql_describe_bind(status, &handle_, SQLDA_VERSION1, buffers_->in.get());
    Check(status);
  }

  // The reply is the item code, a two-byte length with the low byte first, and the value, so the
  // statement type starts at the fourth byte. Execute and IsDefinition depend on it.
  const char item = isc_info_sql_stmt_type;
  char info[16] = {};
  isc_dsql_sql_info(status, &handle_, 1, &item, sizeof info, info);
  Check(status);
  if (info[0] == isc_info_sql_stmt_type) {
    const short length = static_cast<short>(isc_vax_integer(info + 1, 2));
    type_ = static_cast<int>(isc_vax_integer(info + 3, length));
  }

  const int parameters = buffers_->in->sqld;
  for (int i = 0; i < parameters; ++i) {
    buffers_->describedType.push_back(static_cast<short>(buffers_->in->sqlvar[i].sqltype & ~1));
    buffers_->describedSubtype.push_back(buffers_->in->sqlvar[i].sqlsubtype);
  }
  buffers_->text.resize(static_cast<std::size_t>(parameters));
  buffers_->number.resize(static_cast<std::size_t>(parameters));
  buffers_->inNull.resize(static_cast<std::size_t>(parameters));

  const int columns = buffers_->out->sqld;
  buffers_->columnData.resize(static_cast<std::size_t>(columns));
  buffers_->outNull.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    XSQLVAR& variable = buffers_->out->sqlvar[i];
    ColumnDescription column;
    column.alias.assign(variable.aliasname, static_cast<std::size_t>(variable.aliasname_length));
    column.relation.assign(variable.relname, static_cast<std::size_t>(variable.relname_length));
    column.field.assign(variable.sqlname, static_cast<std::size_t>(variable.sqlname_length));
    column.type = static_cast<short>(variable.sqltype & ~1);
    column.subtype = variable.sqlsubtype;
    column.length = variable.sqllen;
    column.scale = variable.sqlscale;
    // Must be read before the null bit is forced on below; after that each column would look
    // nullable.
    column.nullable = (variable.sqltype & 1) != 0;
    columns_.push_back(std::move(column));

    std::vector<char>& data = buffers_->columnData[static_cast<std::size_t>(i)];
    data.assign(StorageBytes(variable), 0);
    // Fetched values land straight in these buffers, so each row overwrites the one before it.
    variable.sqldata = data.data();
    variable.sqlind = &buffers_->outNull[static_cast<std::size_t>(i)];
    variable.sqltype = static_cast<short>(variable.sqltype | 1);  // always hand over the null flag
  }
}

Statement::~Statement() {
  // The cursor is closed first; DSQL_drop then frees the statement itself, for which the
  // attachment must still be open.
  CloseCursor();
  Status status{};
  isc_dsql_free_statement(status, &handle_, DSQL_drop);
}

int Statement::ParameterCount() const { return buffers_->in->sqld; }

bool Statement::IsDefinition() const { return type_ == isc_info_sql_stmt_ddl; }

void Statement::Execute(TransactionHandle& transaction, const std::vector<Parameter>& parameters) {
  // Firebird refuses to run a statement again while its cursor is open, so unread rows of the
  // previous run are given up here.
  CloseCursor();
  singletonRow_ = false;
  // Checked before anything is bound: surplus values would be written past the end of the in area,
  // and missing ones would leave entries without data.
  if (static_cast<int>(parameters.size()) != ParameterCount()) {
    throw LinkError("Naredba ima " + std::to_string(ParameterCount()) + " parametara, a dato je " +
                    std::to_string(parameters.size()) + " vrednosti: " + sql_);
  }
  Buffers& b = *buffers_;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    XSQLVAR& variable = b.in->sqlvar[i];
    b.inNull[i] = 0;
    variable.sqlind = &b.inNull[i];
    // Clears what an earlier run left behind: a slot that held an amount with decimals may now
    // receive a whole number or text.
    variable.sqlscale = 0;
    variable.sqlsubtype = 0;
    if (std::holds_alternative<std::monostate>(parameters[i])) {
      // The indicator -1 is what makes the value null; the integer type and the zero only give the
      // entry a valid form.
      b.inNull[i] = -1;
      b.number[i] = 0;
      variable.sqltype = SQL_INT64 | 1;
      variable.sqllen = sizeof(ISC_INT64);
      variable.sqldata = reinterpret_cast<char*>(&b.number[i]);
    } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
      // sqllen is a short, so a longer text could not state its length; this limit keeps it in
      // range.
      if (text->size() > 32765)
        throw LinkError("Tekst za bazu je predugacak (" + std::to_string(text->size()) + " bajtova)");
      b.text[i] = *text;
      variable.sqltype = SQL_TEXT | 1;
      variable.sqllen = static_cast<short>(b.text[i].size());
      variable.sqldata = b.text[i].data();
      // Text keeps the character set of the column it meets; anything else
      // reads it as UTF-8, the connection's character set.
      const bool textual = b.describedType[i] == SQL_TEXT || b.describedType[i] == SQL_VARYING;
      variable.sqlsubtype = textual ? b.describedSubtype[i] : kCharsetUtf8;
    } else {
      // What is neither null nor text must be one of these two. A further kind of parameter needs
      // its own branch, because anything but a whole number is read through `scaled`.
      const auto* whole = std::get_if<std::int64_t>(&parameters[i]);
      const auto* scaled = std::get_if<Scaled>(&parameters[i]);
      b.number[i] = whole != nullptr ? *whole : scaled->units;
      variable.sqltype = SQL_INT64 | 1;
      variable.sqllen = sizeof(ISC_INT64);
      // Firebird counts decimals as a negative scale: units 1250 with scale 2 get sqlscale -2 and
      // mean 12.50.
      variable.sqlscale = static_cast<short>(whole != nullptr ? 0 : -scaled->scale);
      variable.sqldata = reinterpret_cast<char*>(&b.number[i]);
    }
  }
  XSQLDA* const in = ParameterCount() > 0 ? b.in.get() : nullptr;
  Status status{};
  // A procedure call hands back its single row at once and opens no cursor. The row is written to
  // the out area here, and singletonRow_ lets Fetch deliver it once.
  if (type_ == isc_info_sql_stmt_exec_procedure && ReturnsRows()) {
    isc_dsql_execute2(status, transaction.Handle(), &handle_, SQLDA_VERSION1, in, b.out.get());
    Check(status);
    singletonRow_ = true;
  } else {
    isc_dsql_execute(status, transaction.Handle(), &handle_, SQLDA_VERSION1, in);
    Check(status);
    cursorOpen_ = ReturnsRows();
  }
  // Value opens blobs in the transaction that produced the row.
  executedIn_ = transaction.Handle();
}

bool Statement::Fetch() {
  // The row is already in the buffers, so nothing is fetched. The next call finds no open cursor
  // and returns false.
  if (singletonRow_) {
    singletonRow_ = false;
    return true;
  }
  if (!cursorOpen_) return false;
  Status status{};
  const ISC_STATUS result = isc_dsql_fetch(status, &handle_, SQLDA_VERSION1, buffers_->out.get());
  // 100 means that no row is left, which is an ordinary end and not a failure. Closing the cursor
  // makes further calls return false as well.
  if (result == 100) {
    CloseCursor();
    return false;
  }
  if (Failed(status)) {
    const std::string failure = ErrorText(status);
    CloseCursor();
    throw LinkError(failure);
  }
  return true;
}

void Statement::CloseCursor() noexcept {
  if (!cursorOpen_) return;
  // DSQL_close ends the cursor but keeps the statement prepared, so Execute can run it again. The
  // status is dropped, since this also runs in the destructor and while another failure is being
  // reported.
  cursorOpen_ = false;
  Status status{};
  isc_dsql_free_statement(status, &handle_, DSQL_close);
}

// Reads the current row, so it is meaningful only after Fetch returned true. `column` counts from
// 0 and is not checked against the number of columns. The result is a copy that outlasts the next
// Fetch.
std::optional<std::string> Statement::Value(int column) const {
  const auto index = static_cast<std::size_t>(column);
  if (buffers_->outNull[index] < 0) return std::nullopt;
  const ColumnDescription& description = columns_[index];
  const char* const data = buffers_->columnData[index].data();
  switch (description.type) {
    case SQL_VARYING: {
      const auto length = Stored<short>(data);
      // A negative length would become an enormous size when cast, so it is taken as 0.
      return std::string(data + sizeof length, static_cast<std::size_t>(std::max<short>(length, 0)));
    }
    case SQL_TEXT: {
      const auto bytes = static_cast<std::size_t>(description.length);
      // The low byte of a text column's subtype is the character set; the collation sits above it
      // and must not take part in the comparison.
      const short charset = static_cast<short>(description.subtype & 0xFF);
      // The described length is in bytes, 4 per character: a CHAR(10) has 40, so 10 characters are
      // kept and the rest of the padding is cut off.
      if (charset == kCharsetUtf8) return FirstCharacters(data, bytes, bytes / 4);
      if (charset == kCharsetUnicodeFss) return FirstCharacters(data, bytes, bytes / 3);
      return std::string(data, bytes);
    }
    case SQL_SHORT:
      // Firebird's scale is negative for decimals: a stored 1250 with scale -2 is passed on with 2
      // decimals and gives "12.50".
      return DecimalText(Stored<short>(data), -description.scale);
    case SQL_LONG:
      return DecimalText(Stored<ISC_LONG>(data), -description.scale);
    case SQL_INT64:
      return DecimalText(Stored<ISC_INT64>(data), -description.scale);
    case SQL_FLOAT:
      return NumberText(Stored<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return NumberText(Stored<double>(data));
    case SQL_BOOLEAN:
      return std::string(data[0] != 0 ? "true" : "false");
    case SQL_TYPE_DATE: {
      std::tm date{};
      isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(data), &date);
      return DateText(date);
    }
    case SQL_TYPE_TIME: {
      std::tm time{};
      isc_decode_sql_time(reinterpret_cast<const ISC_TIME*>(data), &time);
      return TimeText(time);
    }
    case SQL_TIMESTAMP: {
      std::tm stamp{};
      const auto* timestamp = reinterpret_cast<const ISC_TIMESTAMP*>(data);
      isc_decode_timestamp(timestamp, &stamp);
      // The time part counts ten-thousandths of a second, and std::tm has no room for fractions. A
      // count ending in 5678 gives 567 milliseconds; the last digit is cut, not rounded.
      const unsigned milliseconds = (timestamp->timestamp_time % 10000) / 10;
      std::string millis = std::to_string(milliseconds);
      // Padded to three digits, so 7 milliseconds read ".007" and not ".7".
      millis.insert(0, 3 - millis.size(), '0');
      return DateText(stamp) + "T" + TimeText(stamp) + "." + millis;
    }
    case SQL_BLOB: {
      Status status{};
      isc_blob_handle blob = 0;
      ISC_QUAD id;
      // The row holds only the blob's id; the contents are read separately below.
      std::memcpy(&id, data, sizeof id);
      isc_open_blob2(status, attachment_, executedIn_, &blob, &id, 0, nullptr);
      Check(status);
      std::string contents;
      char segment[4096];
      while (true) {
        unsigned short got = 0;
        const ISC_STATUS result = isc_get_segment(status, &blob, &got, sizeof segment, segment);
        // isc_segment means that the segment was larger than the buffer and more of it follows:
        // 10000 bytes arrive as 4096, 4096 and 1808. Any other non-zero result, the end of the
        // blob included, stops the loop.
        if (result != 0 && result != isc_segment) break;
        contents.append(segment, got);
      }
      const bool failed = status[1] != 0 && status[1] != isc_segstr_eof && status[1] != isc_segment;
      // The blob is closed on failure too, before the exception leaves, so its handle is not left
      // open.
      const std::string failure = failed ? ErrorText(status) : std::string();
      Status closing{};
      isc_close_blob(closing, &blob);
      if (failed) throw LinkError(failure);
      return contents;
    }
    default:
      // An unsupported type is refused by name, so a caller does not get raw bytes as if they were
      // text.
      throw LinkError("Kolona " + description.alias + " je tipa koji veza ne cita (" +
                      std::to_string(description.type) + ")");
  }
}

long Statement::RowsAffected() {
  const char item = isc_info_sql_records;
  char info[64] = {};
  Status status{};
  isc_dsql_sql_info(status, &handle_, 1, &item, sizeof info, info);
  Check(status);
  if (info[0] != isc_info_sql_records) return 0;
  long affected = 0;
  // Past the item code and the two-byte total length comes a run of entries, each a code, a
  // two-byte length and a count. After an update of three rows the update entry holds 3 and the
  // others add nothing.
  const char* at = info + 3;
  const char* const end = info + sizeof info;
  while (at + 3 <= end && *at != isc_info_end) {
    const char code = *at++;
    const short length = static_cast<short>(isc_vax_integer(at, 2));
    at += 2;
    // An entry that would run past the reply ends the reading, and the counts added so far are
    // returned.
    if (length < 0 || at + length > end) break;
    const long count = isc_vax_integer(at, length);
    at += length;
    // The reply also counts rows that were merely read; those are left out of the sum.
    if (code == isc_info_req_insert_count || code == isc_info_req_update_count || code == isc_info_req_delete_count) {
      affected += count;
    }
  }
  return affected;
}

}  // namespace kalvento::firebird
