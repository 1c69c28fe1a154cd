#include "P31_bon.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "DayReconciliation.h"
#include "IgnoringFailure.h"
#include "ReceiptFile.h"
#include "Utf8Text.h"
#include "ZetsRules.h"

namespace kalvento {
namespace {

constexpr int kPrinterLostMessage = 1;
constexpr const char* kStillStanding =
    "Otvoren racun nije storniran do kraja: na stampacu stoje stavke, racun ostaje otvoren";

}  // namespace

Bon::Bon(const ReceiptServices& services) : services_(services), query_(services.Connection) {}

Bon::~Bon() = default;

void Bon::ReadTrailer() { ReadTrailer(ReadReceiptLines(services_.Connection)); }

void Bon::ReadTrailer(const std::vector<SqlRow>& lines) {
  const ReceiptTrailer trailer = ReadReceiptTrailer(lines);
  Payments = trailer.Payments;
  UserId = trailer.UserId;
  UserName = trailer.UserName;
  HeaderText = trailer.HeaderText;
  CardId = trailer.CardId;
}

void Bon::ReadTrailerIfAny() {
  if (!LinesEmpty()) {
    ReadTrailer();
    return;
  }
  // No file: no amounts of one to pay, nor any known cashier or card.
  Payments = {};
  CardId.clear();
  UserId.clear();
}

void Bon::OpenReceipt() {
  // From the moment the request may reach the printer until a close, the
  // printer may hold a receipt of ours.
  mayBeOpen_ = true;
  services_.FP.OpenFiscalReceipt();
  ++ReceiptNo;
  Paid = Currency();
  LoadFileNameFromLines();
}

void Bon::CloseReceipt(const ReceiptEnd& end, bool archiveDuringNextRead) {
  TFormFP& fp = services_.FP;
  fp.CloseFiscalReceipt();
  mayBeOpen_ = false;
  RecordFiscalNumber(fp.CommandRecord.ReplyField(0), fp.CommandRecord.ReplyField(1));
  // Closed. The printer's figures give the change and any payment the
  // database missed (an empty receipt reads as state 1, all zero).
  const int state = fp.GetReceiptState();
  StopIfPrinterLost();
  if (state != 1 && state != 2) {
    // Not told now: the receipt is archived (and answered) by a later
    // attempt, which reads them (Finish).
    leftBehind_ = true;
    return;
  }
  const PrinterFigures figures{fp.ReceiptAmount, fp.ReceiptPaid};
  if (archiveDuringNextRead && end.kind == ReceiptEnd::Kind::Printed) {
    // Printed and closed: no command depends on the archive, and it runs
    // before any other statement or any command that changes the printer.
    // Stopped before it, the next start archives the rows marked "S" and
    // answers the same, as after a stop right after the close.
    leftBehind_ = false;
    services_.Port.RunDuringNextRead([this, end, figures] { leftBehind_ = !Archive(end, figures); });
    return;
  }
  if (end.kind != ReceiptEnd::Kind::Printed && figures.total > Currency()) {
    // Lines of the file stand on the closed receipt: never printed again,
    // and the answer says what stands, so they are not sent again.
    const std::string standing = "na fiskalnom racunu stoji " + figures.total.Format(2) + ", te stavke ne slati ponovo";
    leftBehind_ =
        !Archive(ReceiptEnd::Refused(end.failure.empty() ? standing : end.failure + " (" + standing + ")"), figures);
    return;
  }
  leftBehind_ = !Archive(end, figures);
}

bool Bon::Archive(const ReceiptEnd& end, const std::optional<PrinterFigures>& figures) {
  bool answered = false;
  try {
    Transaction transaction(services_.Connection);
    const std::optional<OwedAnswer> answer = SettleAndAnswer(end, figures);
    query_.Exec("insert into sales select * from curr_sales");
    query_.Exec("insert into payments select * from curr_payments");
    KeepFiscalNumber();
    query_.Exec("delete from curr_payments");
    query_.Exec("delete from curr_sales");
    ReleaseLines(end, answer, answered);
    transaction.Commit();
    answeredAheadOfArchive_.reset();
    fiscalNumber_.reset();
    return true;
  } catch (const std::exception& failure) {
    Log(failure);
  }
  if (end.kind == ReceiptEnd::Kind::PrintAgain) return false;
  // The rows wait for a later archive; the file's answer need not wait too.
  try {
    Transaction transaction(services_.Connection);
    const std::optional<OwedAnswer> answer = SettleAndAnswer(end, figures);
    KeepFiscalNumber();
    ReleaseLines(end, answer, answered);
    transaction.Commit();
    answeredAheadOfArchive_.reset();
    fiscalNumber_.reset();
  } catch (const std::exception& failure) {
    Log(failure);
  }
  return false;
}

std::optional<OwedAnswer> Bon::SettleAndAnswer(const ReceiptEnd& end, const std::optional<PrinterFigures>& figures) {
  if (figures) SettlePayments(*figures);
  if (end.kind == ReceiptEnd::Kind::PrintAgain) return std::nullopt;
  const auto header = query_.SelectFirst("select plu_naziv from curr_abc where seq = 0");
  if (!header || header->Text(0).empty()) return std::nullopt;
  if (end.kind == ReceiptEnd::Kind::Refused) return OwedAnswer{header->Text(0), false, end.failure};
  const Currency total = figures ? figures->total : RecordedTotal();
  return OwedAnswer{header->Text(0), true, total.Format(2)};
}

void Bon::SettlePayments(const PrinterFigures& figures) {
  const auto row = query_.SelectFirst("select pay_1, pay_2, pay_3, pay_4+pay_5+pay_6, iznos from curr_payments");
  // Figures of another receipt than this row's are no guide to it.
  if (row && row->Money(4) != figures.total) return;
  // A receipt the printer ended at 0.00 has no sale standing (every sale is
  // priced above 0): cancellations the database missed are recorded.
  if (figures.total.IsZero()) query_.Exec("update curr_sales set ind_storno = 'D' where ind_storno <> 'D'");
  std::array<Currency, 3> recorded{};
  Currency recordedSum;
  if (row) {
    for (std::size_t kind = 0; kind < recorded.size(); ++kind) recorded[kind] = row->Money(static_cast<int>(kind));
    recordedSum = recorded[0] + recorded[1] + recorded[2] + row->Money(3);
  }
  if (!row || figures.paid > recordedSum) {
    // Payments the printer took whose rows the database lacks (a reply
    // lost, a write refused, a stop): of the kinds the link pays in, in its
    // order, as far as they explain the amount; the rest in kind 1.
    for (const PlannedPayment& missing : MissingPayments(figures, recorded, figures.paid - recordedSum)) {
      PayItem(*this, missing.amount, missing.kind).Save(figures.total);
    }
  }
  const Currency change = figures.paid - figures.total;
  if (change > Currency()) query_.Exec("update curr_payments set kusur = ?", {change});
  if (figures.total.IsZero()) {
    query_.Exec(
        "update curr_payments set ind_storno = 'D' where ind_storno <> 'D' and exists (select 1 from curr_sales)");
  }
}

std::vector<PlannedPayment> Bon::MissingPayments(const PrinterFigures& figures, std::array<Currency, 3> recorded,
                                                 Currency missing) const {
  std::vector<PlannedPayment> found;
  for (const PlannedPayment& step : PlanPayments(figures.total, Payments)) {
    Currency& ofKind = recorded[static_cast<std::size_t>(step.kind - 1)];
    if (ofKind >= step.amount) {
      ofKind -= step.amount;  // recorded
      continue;
    }
    if (missing < step.amount || step.amount.IsZero()) break;
    found.push_back(step);
    missing -= step.amount;
  }
  // Not the link's plan (a recovery's payment, a refused file amount): cash.
  if (found.empty() || missing > Currency()) found.push_back({PayItem::kCash, missing, false});
  return found;
}

void Bon::ReleaseLines(const ReceiptEnd& end, const std::optional<OwedAnswer>& answer, bool& answered) {
  if (end.kind == ReceiptEnd::Kind::PrintAgain) {
    // Not printed: the lines are printed again from the beginning.
    query_.Exec("update curr_abc set tax_id = '0' where seq = 0");
    return;
  }
  query_.Exec("delete from curr_abc");
  if (!answer || answered) return;
  // A printed receipt's ".ok" goes out here, after the last statement of the
  // transaction that lets go of its lines, right before its commit. Stopped
  // in between, the lines (marked "S") are archived and answered the same
  // again, never printed again; so it needs no owed row, nor a commit to
  // remove one. An ".err" could not go first: its lines would be printed
  // again after such a stop. With SaljiRacunUvek the receipt's export, made
  // from the archived rows, comes before the ".ok".
  const bool sameAsAhead = answeredAheadOfArchive_ && answeredAheadOfArchive_->file == answer->file &&
                           answeredAheadOfArchive_->ok == answer->ok && answeredAheadOfArchive_->text == answer->text;
  if (answer->ok && !services_.Settings.SaljiRacunUvek() && (sameAsAhead || WriteAnswerNow(*answer))) {
    answeredAheadOfArchive_ = *answer;
    answered = true;
    return;
  }
  RecordOwedAnswer(services_.Connection, *answer);
  answersMayBeOwed_ = true;
}

bool Bon::WriteAnswerNow(const OwedAnswer& answer) {
  if (!answerWriter_) return false;
  try {
    answerWriter_(answer);
    return true;
  } catch (const std::exception& failure) {
    Log(failure);
    return false;
  }
}

bool Bon::Refuse(const std::string& text) {
  // While the printer may hold a receipt for these lines, they are what its
  // cancellation works from.
  if (mayBeOpen_) return false;
  try {
    Transaction transaction(services_.Connection);
    const auto header = query_.SelectFirst("select plu_naziv, tax_id from curr_abc where seq = 0");
    if (header && header->Text(1) == "S") return false;  // its end is the printer's (Finish)
    if (header && !header->Text(0).empty()) {
      RecordOwedAnswer(services_.Connection, OwedAnswer{header->Text(0), false, text});
    }
    query_.Exec("delete from curr_abc");
    transaction.Commit();
    answersMayBeOwed_ = true;
    return true;
  } catch (const std::exception& failure) {
    Log(failure);
    leftBehind_ = true;
    return false;
  }
}

bool Bon::ArchivePending() {
  const auto sales = query_.SelectFirst("select count(*) from curr_sales");
  if (sales && sales->Int(0) > 0) return true;
  const auto payments = query_.SelectFirst("select count(*) from curr_payments");
  return payments && payments->Int(0) > 0;
}

void Bon::StornoAll() {
  CancelStandingLines();
  // A cancellation the printer refused is tried once more.
  if (!Total().IsZero()) CancelStandingLines();
  if (!Total().IsZero()) throw LinkError("Exc-102 update");
  // Nothing stands on the printer: a sale row still marked sold stood for a
  // line the printer no longer holds.
  query_.Exec("update curr_sales set ind_storno = 'D' where ind_storno <> 'D'");
}

void Bon::CancelStandingLines() {
  // The file's lines say what the printer may hold; the sale rows which of
  // them it took and which are cancelled already (by a line of the file, or
  // an earlier try). Each row is matched to one line, in the order sold.
  std::vector<SqlRow> rows = query_.SelectAll("select * from curr_sales order by dtm_tran");
  std::vector<bool> matched(rows.size(), false);
  for (const SqlRow& line : ReadSaleLines(services_.Connection)) {
    // A lost printer answers none of the remaining lines; each would wait
    // out the whole time-out.
    if (services_.Terminate.Requested()) break;
    const LineValues values = LineValues::FromRow(line);
    if (values.kolicina <= Currency()) continue;
    const SqlRow* sale = nullptr;
    for (std::size_t i = 0; i < rows.size() && sale == nullptr; ++i) {
      const LineValues sold = LineValues::FromRow(rows[i]);
      if (matched[i] || sold.art_id != values.art_id || sold.kolicina != values.kolicina) continue;
      matched[i] = true;
      sale = &rows[i];
    }
    if (sale != nullptr && sale->Text("ind_storno") == "D") continue;
    // A sale row: cancelled with the text it was sold with, and that row
    // marked. No row: the printer may hold the sale all the same (its reply
    // was lost); a line it never sold it refuses to cancel.
    IgnoringFailure([&] {
      CurrentItem = std::make_unique<SaleItem>(*this, sale != nullptr ? *sale : line);
      CurrentItem->Storno();
    });
    CurrentItem.reset();
  }
}

void Bon::PayRestInCash() {
  // Read again: what the printer took so far is what it says it took.
  TFormFP& fp = services_.FP;
  const int state = fp.GetReceiptState();
  if (state == 0) throw LinkError("Exc-103 FP");
  const Currency total = fp.ReceiptAmount;
  const Currency paid = fp.ReceiptPaid;
  // A receipt of 0.00 closes only after one payment (of 0.00); state 4 says
  // it had one, and a second would be one more on the journal each time an
  // unfinished receipt is tried again.
  const bool paymentMade = state == 4;
  if (paid >= total && (paymentMade || !total.IsZero())) return;
  PayInCash(total - paid, total);
}

void Bon::KeepReceiptKnown() {
  if (ArchivePending()) return;
  // Its payment's row was refused, and no sale row carries its number
  // either: closed now, a receipt of 0.00 would read after a restart as one
  // never opened (state 1, nothing in the current tables), and the next
  // receipt would be archived under its number. What the printer took is
  // recorded first; refused again, the receipt stays open for a later try.
  const Currency total = Total();
  PayItem(*this, services_.FP.ReceiptPaid, PayItem::kCash).Save(total);
}

void Bon::PayInCash(Currency amount, Currency total) {
  try {
    CurrentPayment = std::make_unique<PayItem>(*this, amount, PayItem::kCash);
    CurrentPayment->Pay(total);
  } catch (...) {
    CurrentPayment.reset();
    throw;
  }
  CurrentPayment.reset();
}

void Bon::BeginReceiptReads() {
  openDay_.reset();
  openDayTransaction_.reset();
  preparedPlu_.clear();
  carriedArticles_.clear();
  lines_.reset();
  carryReads_ = true;
}

void Bon::EndReceiptReads() {
  openDay_.reset();
  openDayTransaction_.reset();
  preparedPlu_.clear();
  carriedArticles_.clear();
  lines_.reset();
  carryReads_ = false;
}

void Bon::CarryLines(std::vector<SqlRow> lines) {
  if (carryReads_) lines_ = std::move(lines);
}

std::vector<SqlRow> Bon::SaleLines() { return lines_ ? SaleLinesOf(*lines_) : ReadSaleLines(services_.Connection); }

std::string Bon::OpenDayId() {
  const TFormConnection& connection = services_.Connection;
  // A number read inside a transaction holds only while that transaction
  // is open: it may roll the day's opening back.
  if (openDay_ && openDayTransaction_ &&
      (!connection.InTransaction() || connection.TransactionsBegun() != *openDayTransaction_)) {
    openDay_.reset();
  }
  if (openDay_) return *openDay_;
  std::string day = services_.Zets.GetOpenZetId();
  if (carryReads_) {
    openDay_ = day;
    openDayTransaction_ =
        connection.InTransaction() ? std::optional<std::uint64_t>(connection.TransactionsBegun()) : std::nullopt;
  }
  return day;
}

std::optional<int> Bon::PreparedPlu(const std::string& artId) const {
  const auto found = preparedPlu_.find(artId);
  if (found == preparedPlu_.end()) return std::nullopt;
  return found->second;
}

void Bon::RememberPlu(const std::string& artId, int plu) {
  if (carryReads_ && plu > 0) preparedPlu_[artId] = plu;
}

namespace {

// An article code as the database compares it: trailing blanks not counted.
std::string ComparedCode(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  return std::string(code);
}

constexpr std::size_t kArticlesPerRead = 8;
constexpr const char* kReadArticles = "select art_id, plu_id, cena from arts where art_id in (?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

void Bon::ReadArticles(const std::vector<SqlRow>& saleLines) {
  carriedArticles_.clear();
  if (!carryReads_) return;
  std::vector<std::string> codes;
  for (const SqlRow& line : saleLines) {
    const std::string code = ComparedCode(line.Text("art_id"));
    if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::set<std::string> twice;
  SqlQuery query(services_.Connection);
  for (std::size_t first = 0; first < codes.size(); first += kArticlesPerRead) {
    SqlParams params;
    for (std::size_t i = 0; i < kArticlesPerRead; ++i) {
      // The last code again where the list is shorter: one statement text.
      params.emplace_back(codes[std::min(first + i, codes.size() - 1)]);
    }
    try {
      for (const SqlRow& row : query.SelectAll(kReadArticles, params)) {
        const std::string code = ComparedCode(row.Text(0));
        if (!carriedArticles_.emplace(code, ArticleRow{TextToIntDef(row.Text(1), 0), row.Money(2)}).second) {
          twice.insert(code);
        }
      }
    } catch (const LinkError&) {
      // Each line looks its article up itself, and meets the failure there.
      carriedArticles_.clear();
      return;
    }
  }
  for (const std::string& code : twice) carriedArticles_.erase(code);
}

std::optional<Bon::ArticleRow> Bon::TakeArticle(const std::string& artId) {
  const auto found = carriedArticles_.find(ComparedCode(artId));
  if (found == carriedArticles_.end()) return std::nullopt;
  const ArticleRow row = found->second;
  carriedArticles_.erase(found);
  return row;
}

namespace {

// Carries a receipt's reads for as long as one of Bon's operations lasts.
class ReceiptReads {
 public:
  explicit ReceiptReads(Bon& bon) : bon_(bon) { bon_.BeginReceiptReads(); }
  ~ReceiptReads() { bon_.EndReceiptReads(); }
  ReceiptReads(const ReceiptReads&) = delete;
  ReceiptReads& operator=(const ReceiptReads&) = delete;

 private:
  Bon& bon_;
};

}  // namespace

void Bon::Finish(const std::optional<std::string>& failure) {
  const ReceiptReads reads(*this);
  // The cashier and card of the receipt left, for the rows its end writes.
  ReadTrailerIfAny();
  TFormFP& fp = services_.FP;
  const int state = fp.GetReceiptState();
  const PrinterFigures figures{fp.ReceiptAmount, fp.ReceiptPaid};
  StopIfPrinterLost();
  FinishByState(state, figures, failure);
}

void Bon::Recover() {
  const ReceiptReads reads(*this);
  mayBeOpen_ = true;  // until the printer's state is known
  ReadTrailerIfAny();
  LoadFileNameFromLines();
  TFormFP& fp = services_.FP;
  const int state = fp.GetReceiptState();
  const PrinterFigures figures{fp.ReceiptAmount, fp.ReceiptPaid};
  StopIfPrinterLost();
  LoadReceiptNo();
  ReceiptNo = std::max(ReceiptNo, CurrentRowsNumber());
  mayBeOpen_ = false;
  FinishByState(state, figures, std::nullopt);
  // The next receipt takes the number after the last one used, also when
  // the one finished here left no row behind.
  const std::int32_t finished = ReceiptNo;
  LoadReceiptNo();
  ReceiptNo = std::max({finished, ReceiptNo, CurrentRowsNumber()});
}

void Bon::FinishByState(int state, const PrinterFigures& figures, const std::optional<std::string>& failure) {
  if (state < 1 || state > 4) {
    // The state could not be read: whether the printer holds a receipt for
    // what is left is not known. Nothing is touched, and nothing new is
    // printed until a later attempt reads it.
    mayBeOpen_ = mayBeOpen_ || !LinesEmpty() || ArchivePending();
    return;
  }
  if (state == 3 || state == 4) {
    mayBeOpen_ = true;
    ReceiptNo = NumberOnPrinter();
    EndOpenReceipt(state, failure);
    return;
  }
  mayBeOpen_ = false;
  const std::optional<PrinterFigures> known = state == 2 ? std::optional<PrinterFigures>(figures) : std::nullopt;
  if (!LinesEmpty() && ReceiptStarted()) {
    // Closed on the printer (at state 1 its day was closed since): printed.
    // It is archived and answered, and never printed again.
    ReceiptNo = NumberOnPrinter();
    leftBehind_ = !Archive(ReceiptEnd::Printed(), known);
  } else if (ArchivePending()) {
    // Rows of a closed receipt whose archive failed: its file is answered
    // already, or its lines (mark "0") wait to be printed again.
    leftBehind_ = !Archive(ReceiptEnd::PrintAgain(), known);
  } else {
    leftBehind_ = false;
  }
}

void Bon::EndOpenReceipt(int state, const std::optional<std::string>& failure) {
  const bool started = ReceiptStarted();
  if (state == 3 && started) {
    // Its sold lines are cancelled next. From this commit on the file counts
    // as not printed, so a stop during the cancellation is never taken for
    // a printed receipt; a failure here leaves the receipt open.
    query_.Exec("update curr_abc set tax_id = '0' where seq = 0");
  }
  // Payment begun on the file's own sales: they stand, paid out in cash.
  const bool printed = state == 4 && started;
  if (state == 3) {
    bool cancelled = false;
    try {
      StornoAll();
      cancelled = true;
    } catch (const std::exception& refused) {
      Log(refused);
    }
    StopIfPrinterLost();
    if (!cancelled) {
      // Paid out only at the 0.00 the printer itself reports: whatever
      // still stands stays open, recorded line by line as it stands, and
      // nothing is printed until a later try settles it.
      throw LinkError(kStillStanding);
    }
  }
  // What is still due, as the printer tells it (0.00 for a cancelled
  // one): what it took already is never paid again.
  IgnoringFailure([this] { PayRestInCash(); });
  StopIfPrinterLost();
  KeepReceiptKnown();
  CloseReceipt(printed ? ReceiptEnd::Printed() : failure ? ReceiptEnd::Refused(*failure) : ReceiptEnd::PrintAgain());
}

Currency Bon::Total() {
  if (services_.FP.GetReceiptState() == 0) throw LinkError("Exc-103 FP");
  return services_.FP.ReceiptAmount;
}

void Bon::LoadReceiptNo() { ReceiptNo = LastArchivedNumber(); }

std::int32_t Bon::LastArchivedNumber() {
  const std::string day = OpenDayId();
  const auto last = query_.SelectFirst("select max(bon_id) poslBon from payments where zet_id = ?", {day});
  if (last && !last->IsNull(0) && last->Int(0) != 0) return static_cast<std::int32_t>(last->Int(0));
  try {
    // The day close keeps the last number of the closed day here.
    const auto stored = query_.SelectFirst("select vle_value from vle where vle_key = 'BonID'");
    if (stored) return TextToIntDef(TrimBlanksAndControls(stored->Text(0)), 0);
  } catch (const LinkError&) {
    // Unreadable: counted from 0.
  }
  return 0;
}

std::int32_t Bon::CurrentRowsNumber() {
  std::int64_t number = 0;
  for (const char* sql : {"select max(bon_id) from curr_sales", "select max(bon_id) from curr_payments"}) {
    const auto row = query_.SelectFirst(sql);
    if (row && !row->IsNull(0)) number = std::max(number, row->Int(0));
  }
  return static_cast<std::int32_t>(number);
}

std::int32_t Bon::NumberOnPrinter() {
  const std::int32_t rows = CurrentRowsNumber();
  return rows > 0 ? rows : LastArchivedNumber() + 1;
}

Currency Bon::RecordedTotal() {
  if (const auto row = query_.SelectFirst("select iznos from curr_payments")) return row->Money(0);
  const auto sales = query_.SelectFirst("select sum(iznos) from curr_sales where ind_storno = 'N'");
  return sales ? sales->Money(0) : Currency();
}

void Bon::LoadFileNameFromLines() {
  if (lines_) {
    // The header row, seq 0, comes first.
    const bool header = !lines_->empty() && lines_->front().Int("seq") == 0;
    ReceiptFile = header ? lines_->front().Text("plu_naziv") : std::string();
    return;
  }
  const auto header = query_.SelectFirst("select plu_naziv from curr_abc where seq = 0");
  ReceiptFile = header ? header->Text(0) : std::string();
}

bool Bon::LinesEmpty() {
  const auto row = query_.SelectFirst("select count(*) cnt from curr_abc");
  return !row || row->Int(0) == 0;
}

bool Bon::ReceiptStarted() {
  const auto row = query_.SelectFirst("select tax_id from curr_abc where seq = 0");
  return row && row->Text(0) == "S";
}

void Bon::StopIfPrinterLost() const {
  if (services_.Terminate.Requested()) throw LinkError(services_.Messages.GetMsg(kPrinterLostMessage));
}

void Bon::RecordFiscalNumber(const std::string& receiptNo, const std::string& fiscalNo) {
  const auto receipt = WholeNumber(receiptNo);
  const auto fiscal = WholeNumber(fiscalNo);
  if (!fiscal) return;
  fiscalNumber_ = FiscalNumber{ReceiptNo, receipt.value_or(0), *fiscal};
}

void Bon::KeepFiscalNumber() {
  // For the day's books only (DayReconciliation.h): a number not kept shows
  // there as a receipt without a fiscal number, never as a failed receipt,
  // so its refusal leaves the archive's transaction going (a refused
  // statement changes nothing).
  if (!fiscalNumber_) return;
  try {
    RecordFiscalReceipt(services_.Connection, fiscalNumber_->bonId, fiscalNumber_->receiptNo, fiscalNumber_->fiscalNo);
  } catch (const std::exception& failure) {
    Log(failure);
  }
}

void Bon::Log(const std::exception& failure) const {
  services_.LinkLog.Write(std::to_string(ReceiptNo) + " " + failure.what());
}

}  // namespace kalvento
