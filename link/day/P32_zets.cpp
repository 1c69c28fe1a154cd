#include "P32_zets.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "AsciiText.h"
#include "CodePage.h"
#include "DayReconciliation.h"
#include "ExportConversion.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "QueryPacket.h"
#include "ReplacingFile.h"

namespace kalvento {
namespace {

// Flags of ind_storno.
constexpr std::string_view kYes = "D";
constexpr std::string_view kNo = "N";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The day's sale lines that were not cancelled, by article.
constexpr std::string_view kClosedDaySales = "select * from sales where dtm_zet = ? and ind_storno = ? order by art_id";
constexpr std::string_view kClosedDayPayments = "select * from payments where dtm_zet = ?";
// The day row as the shops' programs have always read it: the columns
// added later (the Z report's number, the books' outcome) stay out.
constexpr std::string_view kClosedDayRow =
    "select zet_id, trm_id, dtm_tran, end_bon_id, br_bonova, br_stavki, fp_iznos, db_kusur, db_pay1, db_pay2,"
    " db_pay3, db_pay4, db_pay5, db_pay6, fp_vat0, fp_vat1, fp_vat2, fp_vat3, fp_vat4, fp_vat5, fp_vat6,"
    " fp_vat7, fp_vat8 from zets where dtm_tran = ?";

// The EX file: the day's sales summed per article, and two empty columns
// whose declared types the receiving program expects.
constexpr std::string_view kMrsArticles =
    "select art_id, sum(kolicina) as kolicina, sum(iznos) as col_03,"
    " cast(null as numeric(15,2)) as col_04, cast(null as varchar(40)) as col_05"
    " from sales where dtm_zet = ? and ind_storno = ? group by art_id";
const std::vector<Field> kMrsArticleFields = {Field{"COL_04", FieldType::FixedFmt, 15, 2, false}};

// The ZZ file: the day row under the receiving program's names.
constexpr std::string_view kMrsDay =
    "select cast(? as integer) as ibfm_code, dtm_tran as dtm_zet, br_bonova as cnt_fi,"
    " br_stavki as cnt_items, fp_iznos as fp_amount, cast(? as varchar(3)) as shop_code,"
    " trm_id as epos_code, fp_vat0, fp_vat1, fp_vat2, fp_vat3, fp_vat4, fp_vat5, fp_vat6,"
    " fp_vat7, fp_vat8 from zets where dtm_tran = ?";
constexpr std::string_view kMrsShopCode = "901";

// The CC file: the sale lines of receipts paid by card, with the card. A
// receipt's payment row carries its sale rows' day, which lets the join use
// the index of day and receipt.
constexpr std::string_view kCardSales =
    "select s.zet_id, s.trm_id, s.dtm_tran, s.dtm_zet, s.bon_id, s.usr_id, s.art_id, s.tax_id,"
    " s.plu_naziv, s.kolicina, s.cena, s.iznos, s.prc_popust, s.ind_storno, p.card_id as fp_command"
    " from sales s join payments p on p.zet_id = s.zet_id and p.bon_id = s.bon_id"
    " where s.zet_id = ? and s.ind_storno = ? and p.card_id is not null order by s.art_id";

}  // namespace

long long ZetNumber(const std::string& zetId) {
  long long number = 0;
  for (const char c : zetId) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    if (number > (std::numeric_limits<long long>::max() - digit) / 10) {
      throw LinkError("Broj dana \"" + zetId + "\" je prevelik");
    }
    number = number * 10 + digit;
  }
  return number;
}

std::string FormatZetId(long long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06lld", number);
  return text;
}

TFormZets::TFormZets(TFormConnection& connection, std::string terminalNo)
    : connection_(connection), terminalNo_(std::move(terminalNo)), clock_(DefaultClock()) {}

TFormZets::TFormZets(TFormConnection& connection, IniLink& ini, TFormFP& fp, std::string codePage, const Clock& clock)
    : connection_(connection), ini_(&ini), fp_(&fp), codePage_(std::move(codePage)), clock_(clock) {}

IniLink& TFormZets::Ini() const {
  if (ini_ == nullptr) throw std::logic_error("TFormZets was built for the open day alone");
  return *ini_;
}

TFormFP& TFormZets::FP() const {
  if (fp_ == nullptr) throw std::logic_error("TFormZets was built for the open day alone");
  return *fp_;
}

std::string TFormZets::TerminalNo() const { return ini_ != nullptr ? ini_->TerminalNo() : terminalNo_; }

std::string TFormZets::GetOpenZetId() {
  SqlQuery query(connection_);
  if (auto open = query.SelectFirst("select zet_id from zets where dtm_tran is null")) {
    return open->Text(0);
  }
  // The largest number by value, not by text: "1000000" sorts before
  // "999999" as text, and taking the text maximum there would hand out a day
  // number a second time. The table grows by one row a day, so reading it
  // whole costs nothing.
  long long largest = 0;
  query.Open("select zet_id from zets");
  while (query.Next()) {
    const long long number = ZetNumber(query.Row().Text(0));
    if (number > largest) largest = number;
  }
  if (largest == std::numeric_limits<long long>::max()) {
    throw LinkError("Broj dana je dostigao najveću vrednost");
  }
  const std::string zetId = FormatZetId(largest + 1);
  query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {zetId, TerminalNo()});
  return zetId;
}

std::optional<std::string> TFormZets::OtherTerminal() {
  const std::string own = TerminalNo();
  SqlQuery query(connection_);
  // The day rows (one a day), the open day's sales and payments (through
  // the index on zet_id) and the current tables: never the whole history.
  const char* const lookups[] = {
      "select first 1 trm_id from zets where coalesce(trm_id, '') <> ?",
      "select first 1 p.trm_id from zets z join payments p on p.zet_id = z.zet_id"
      " where z.dtm_tran is null and coalesce(p.trm_id, '') <> ?",
      "select first 1 s.trm_id from zets z join sales s on s.zet_id = z.zet_id"
      " where z.dtm_tran is null and coalesce(s.trm_id, '') <> ?",
      "select first 1 trm_id from curr_payments where coalesce(trm_id, '') <> ?",
      "select first 1 trm_id from curr_sales where coalesce(trm_id, '') <> ?",
  };
  for (const char* sql : lookups) {
    if (const auto row = query.SelectFirst(sql, {own})) return row->IsNull(0) ? std::string() : row->Text(0);
  }
  GetOpenZetId();
  return std::nullopt;
}

// --- The day close -------------------------------------------------------

void TFormZets::CloseZet() {
  TFormFP& fp = FP();
  try {
    fp.ReadStatus();
  } catch (const std::exception&) {
    // Only lets the printer finish what it is printing; the Z report below
    // tells whether the printer is there.
  }
  CloseDayThePrinterClosed();
  const std::string closingTime = FormatClosingTime(fp.GetDateTime());
  fp.CloseDay();
  // The figures are taken from the Z report's own reply before anything else
  // talks to the printer, and checked before the database is touched.
  const ZReport report = ZReport::FromReply([&fp](int k) { return fp.CommandRecord.ReplyField(k); });
  try {
    RecordZetClose(closingTime, report);
  } catch (const std::exception& failure) {
    throw ClosedDayError(failure.what());
  }
  AfterClose(Reconciled(LastClosedDay(), closingTime));
}

TFormZets::DayClosed TFormZets::Reconciled(const std::string& zetId, const std::string& closingTime,
                                           const std::string& note) {
  // The printer's day is closed already: whatever the checks find, or
  // however they fail, the close stands.
  DayClosed closed{zetId, closingTime, note.empty(), note, {}};
  try {
    const BooksOutcome outcome = ReconcileDay(connection_, zetId);
    RecordBooks(connection_, outcome);
    closed.agrees = outcome.Agrees();
    closed.note = outcome.Note();
    closed.summary = outcome.Summary();
    const std::filesystem::path file = std::filesystem::path(Ini().GetFromFPDir()) / BooksFileName(TerminalNo(), zetId);
    ReplaceFileContents(file.string(), Utf8ToCodePage(BooksFileText(outcome), codePage_));
  } catch (const std::exception& failure) {
    closed.agrees = false;
    closed.note += (closed.note.empty() ? "" : " ") + std::string("Provera knjiga dana nije uspela: ") + failure.what();
  }
  if (closed.summary.empty()) {
    closed.summary = "day " + zetId + " closed: books " + (closed.agrees ? "agree" : "differ");
  }
  return closed;
}

bool TFormZets::CloseDayThePrinterClosed() {
  SqlQuery query(connection_);
  // Without an open day there is nothing the printer could have closed (and
  // none is opened here: a close the printer then refuses changes nothing).
  const auto open = query.SelectFirst("select zet_id from zets where dtm_tran is null");
  if (!open) return false;
  const std::string zetId = open->Text(0);
  const auto held = query.SelectFirst("select count(*), sum(iznos) from payments where zet_id = ?", {zetId});
  const std::int64_t receipts = held ? held->Int(0) : 0;
  if (receipts == 0) return false;
  TFormFP& fp = FP();
  // Receipt state 1: no receipt open and every counter of command 76 at 0,
  // which only a Z report (or a new printer) leaves while receipts were
  // printed since the last close the database knows of.
  if (fp.GetReceiptState() != 1) return false;
  const std::string closingTime = FormatClosingTime(SecondBefore(fp.GetDateTime()));
  const std::string note = "Z izvestaj bez odgovora: stampac je zatvorio dan " + zetId +
                           ", a link nije primio njegov odgovor. Dan je zatvoren iz podataka baze (" +
                           std::to_string(receipts) + " racuna, ukupno " +
                           (held ? held->Money(1) : Currency()).Format(2) +
                           "); iznosi stampaca za taj dan su nepoznati (prazni u redu dana).";
  RecordClose(closingTime, nullptr, note);
  try {
    AfterClose(Reconciled(zetId, closingTime, note));
  } catch (const std::exception& failure) {
    throw ClosedDayError(failure.what());
  }
  return true;
}

std::string TFormZets::LastClosedDay() {
  SqlQuery query(connection_);
  query.Open("select zet_id from zets where dtm_tran is not null");
  std::string lastClosed;
  long long largest = -1;
  while (query.Next()) {
    const std::string zetId = query.Row().Text(0);
    if (const long long number = ZetNumber(zetId); number > largest) {
      largest = number;
      lastClosed = zetId;
    }
  }
  return lastClosed;
}

std::string TFormZets::DayClosed::AnswerText() const { return agrees ? summary : summary + "\r\n" + note; }

std::optional<TFormZets::DayClosed> TFormZets::TakeLastClose() {
  std::optional<DayClosed> taken;
  taken.swap(lastClose_);
  return taken;
}

std::optional<TFormZets::DayClosed> TFormZets::LastDayClose() {
  SqlQuery query(connection_);
  query.Open("select zet_id, dtm_tran, recon_ok, recon_note, recon_ack from zets where dtm_tran is not null");
  std::optional<DayClosed> last;
  bool checked = false;
  long long largest = -1;
  while (query.Next()) {
    const SqlRow& row = query.Row();
    const long long number = ZetNumber(row.Text(0));
    if (number <= largest) continue;
    largest = number;
    checked = !row.IsNull(2);
    DayClosed day;
    day.zetId = row.Text(0);
    day.closingTime = row.Text(1);
    day.agrees = checked && row.Text(2) == kYes;
    day.note = day.agrees || row.IsNull(3) ? std::string() : row.Text(3);
    if (!day.agrees && day.note.empty()) day.note = "knjige se ne slazu";
    day.summary = "day " + day.zetId + " closed: books " + (day.agrees ? "agree" : "differ");
    day.acknowledged = !row.IsNull(4) && row.Text(4) == kYes;
    last = day;
  }
  if (!checked) return std::nullopt;
  return last;
}

std::string TFormZets::AcknowledgeBooks() {
  const std::optional<DayClosed> last = LastDayClose();
  SqlQuery(connection_).Exec("update zets set recon_ack = ? where recon_ok = ? and recon_ack is null", {kYes, kNo});
  if (acknowledgeListener_) {
    try {
      acknowledgeListener_();
    } catch (const std::exception&) {
      // The mark is in the database; the status follows at the next start.
    }
  }
  if (!last || last->agrees) return "no difference waits for acknowledgement";
  return "day " + last->zetId + ": difference acknowledged";
}

void TFormZets::AfterClose(const DayClosed& closed) {
  lastClose_ = closed;
  if (closeListener_) {
    try {
      closeListener_(closed);
    } catch (const std::exception&) {
      // Telling of the close must not undo it.
    }
  }
  try {
    if (Ini().SaljiAnalitikeUvek()) ExportZetAnalytics(closed.closingTime);
  } catch (const std::exception& failure) {
    // The next day is opened all the same: the close is done.
    GetOpenZetId();
    throw ClosedDayError(failure.what());
  }
  GetOpenZetId();
}

void TFormZets::RecordZetClose(const std::string& closingTime, const ZReport& report) {
  RecordClose(closingTime, &report, {});
}

void TFormZets::RecordClose(const std::string& closingTime, const ZReport* report, const std::string& note) {
  // One transaction: a failure half way would leave the day's rows stamped
  // with a row still open, or the day closed without its rows.
  Transaction transaction(connection_);
  const std::string zetId = GetOpenZetId();
  SqlQuery query(connection_);

  // Every receipt has one payments row, cancelled ones included.
  const auto payments = query.SelectFirst(
      "select count(*), max(bon_id), sum(kusur), sum(pay_1), sum(pay_2), sum(pay_3), sum(pay_4),"
      " sum(pay_5), sum(pay_6) from payments where zet_id = ?",
      {zetId});
  const std::int64_t receipts = payments ? payments->Int(0) : 0;
  const std::int64_t lastReceipt = payments ? payments->Int(1) : 0;
  auto sum = [&payments](int column) { return payments ? payments->Money(column) : Currency(); };

  const auto lines = query.SelectFirst("select count(*) from sales where zet_id = ? and ind_storno = ?", {zetId, kNo});
  const std::int64_t saleLines = lines ? lines->Int(0) : 0;

  if (receipts > 0) SaveBonID(lastReceipt);

  query.Exec("update sales set dtm_zet = ? where zet_id = ?", {closingTime, zetId});
  query.Exec("update payments set dtm_zet = ? where zet_id = ?", {closingTime, zetId});

  // The printer's figures, or null (unknown) when its Z report never came.
  // (Each pushed on its own branch: GCC 12 takes a conditional between two
  // variants for a maybe-uninitialised read.)
  SqlParams figures = {closingTime, lastReceipt, receipts, saleLines};
  if (report != nullptr) {
    figures.emplace_back(report->total);
  } else {
    figures.emplace_back(nullptr);
  }
  for (int column = 2; column <= 8; ++column) figures.emplace_back(sum(column));
  for (std::size_t group = 0; group < 9; ++group) {
    if (report != nullptr) {
      figures.emplace_back(report->taxGroups[group]);
    } else {
      figures.emplace_back(nullptr);
    }
  }
  if (report != nullptr && report->number) {
    figures.emplace_back(static_cast<long long>(*report->number));
  } else {
    figures.emplace_back(nullptr);
  }
  if (note.empty()) {
    figures.emplace_back(nullptr);
    figures.emplace_back(nullptr);
  } else {
    figures.emplace_back(std::string(kNo));
    figures.emplace_back(note);
  }
  query.Exec(
      "update zets set dtm_tran = ?, end_bon_id = ?, br_bonova = ?, br_stavki = ?, fp_iznos = ?,"
      " db_kusur = ?, db_pay1 = ?, db_pay2 = ?, db_pay3 = ?, db_pay4 = ?, db_pay5 = ?, db_pay6 = ?,"
      " fp_vat0 = ?, fp_vat1 = ?, fp_vat2 = ?, fp_vat3 = ?, fp_vat4 = ?, fp_vat5 = ?, fp_vat6 = ?,"
      " fp_vat7 = ?, fp_vat8 = ?, z_report_no = ?, recon_ok = ?, recon_note = ? where dtm_tran is null",
      figures);
  transaction.Commit();
}

void TFormZets::SaveBonID(std::int64_t lastReceipt) {
  SqlQuery query(connection_);
  query.Exec("update or insert into vle (vle_key, vle_value) values (?, ?) matching (vle_key)",
             {"BonID", std::to_string(lastReceipt)});
}

// --- Exports -------------------------------------------------------------

std::int64_t TFormZets::NextSeqOut() {
  SqlQuery query(connection_);
  std::int64_t current = 0;
  try {
    if (const auto row = query.SelectFirst("select vle_value from vle where vle_key = ?", {"SEQ_OUT"})) {
      current = WholeNumber(row->Text(0)).value_or(0);
    }
  } catch (const LinkError&) {
    current = 0;
  }
  const std::int64_t next = current + 1;
  query.Exec("update or insert into vle (vle_key, vle_value) values (?, ?) matching (vle_key)",
             {"SEQ_OUT", std::to_string(next)});
  return next;
}

void TFormZets::ExportQuery(std::string_view sql, const SqlParams& params, const std::string& fileName,
                            const std::vector<Field>& overrides) {
  CheckExportFileName(fileName);
  const std::filesystem::path file = std::filesystem::path(Ini().GetFromFPDir()) / fileName;
  const DataPacket packet = PacketOfQuery(connection_, sql, params, overrides);

  const std::string upperName = AsciiUpper(fileName);
  const std::string format = AsciiUpper(Ini().ExportFormat());
  // The card file stays XML.
  if (StartsWith(upperName, "CC") || format == "XML") {
    packet.SaveFile(file);
    return;
  }
  // Converted from the packet in memory; the XML file is written only where
  // it stays (a receipt's file by setting, or a conversion that failed).
  const bool keepXml = StartsWith(upperName, "ZR") && ReceiptKeepsXml(Ini().ExtraABCR());
  if (keepXml) packet.SaveFile(file);
  try {
    if (format == "CSV") {
      ExportCsv(packet, file, codePage_);
    } else if (format == "TXT") {
      ExportTxt(packet, file, codePage_);
    } else {
      ExportDbf(packet, file, codePage_, clock_);
    }
  } catch (const std::exception&) {
    // The conversion's failure is what is reported, not the XML's.
    if (!keepXml) {
      try {
        packet.SaveFile(file);
      } catch (const std::exception&) {
        // Nothing more to leave behind.
      }
    }
    throw;
  }
  if (keepXml) return;
  // An XML file of this name from an earlier export goes too. One that
  // stays harms no reader; failing a printed receipt's export for it would
  // make the till send the receipt again.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

ExportNames TFormZets::NamesFor(std::int64_t sequence, const std::string& closingTime) const {
  return ExportNames{TerminalNo(), sequence, closingTime, Ini().ExportLongName()};
}

void TFormZets::ExportZetAnalytics(const std::string& closingTime) {
  const ExportNames names = NamesFor(NextSeqOut(), closingTime);
  const std::string type = AsciiUpper(Ini().ExportType());
  if (type == "STD") {
    ExportQuery(kClosedDaySales, {closingTime, kNo}, names.Day("ZA"));
    ExportQuery(kClosedDayPayments, {closingTime}, names.Day("ZB"));
    ExportQuery(kClosedDayRow, {closingTime}, names.Day("ZC"));
  } else if (type == "MRS") {
    ExportQuery(kMrsArticles, {closingTime, kNo}, names.MrsArticles(), kMrsArticleFields);
    const std::int64_t moduleCode = FiscalModuleCode(FP().GetDeviceNumber());
    ExportQuery(kMrsDay, {moduleCode, kMrsShopCode, closingTime}, names.MrsDay());
  }
  if (Ini().ExportCC()) ExportCards(names);
}

void TFormZets::ExportCards(const ExportNames& names) {
  // The last closed day by number, whatever day the analytics are for.
  const std::string lastClosed = LastClosedDay();
  if (lastClosed.empty()) return;
  SqlQuery query(connection_);
  const auto cards =
      query.SelectFirst("select count(*) from payments where zet_id = ? and card_id is not null", {lastClosed});
  if (!cards || cards->Int(0) == 0) return;
  ExportQuery(kCardSales, {lastClosed, kNo}, names.Cards());
}

void TFormZets::ResendTurnover(const std::string& from, const std::string& to) {
  const PeriodBounds period = PeriodOf(from, to);
  std::vector<std::string> closingTimes;
  {
    SqlQuery query(connection_);
    query.Open("select dtm_tran from zets where dtm_tran between ? and ?", {period.lower, period.upper});
    while (query.Next()) closingTimes.push_back(query.Row().Text(0));
  }
  for (const std::string& closingTime : closingTimes) ExportZetAnalytics(closingTime);
}

void TFormZets::ExportStornoPeriod(const std::string& from, const std::string& to) {
  const PeriodBounds period = PeriodOf(from, to);
  const ExportNames names = NamesFor(NextSeqOut(), {});
  ExportQuery("select * from sales where dtm_zet between ? and ? and ind_storno = ? order by art_id",
              {period.lower, period.upper, kYes}, names.Plain("ZAS"));
  ExportQuery("select * from payments where dtm_zet between ? and ? and ind_storno = ?",
              {period.lower, period.upper, kYes}, names.Plain("ZBS"));
}

void TFormZets::DeleteOldPeriod(const std::string& from, const std::string& to) {
  const PeriodBounds period = PeriodOf(from, to);
  const std::string openDay = GetOpenZetId();
  SqlQuery query(connection_);
  query.Exec("delete from sales where dtm_zet between ? and ? and zet_id <> ?", {period.lower, period.upper, openDay});
  query.Exec("delete from payments where dtm_zet between ? and ? and zet_id <> ?",
             {period.lower, period.upper, openDay});
}

void TFormZets::ExportOpenZet() {
  const std::string zetId = GetOpenZetId();
  const ExportNames names = NamesFor(NextSeqOut(), {});
  ExportQuery("select * from sales where zet_id = ? and ind_storno = ? order by art_id", {zetId, kNo},
              names.Plain("XA"));
  ExportQuery("select * from payments where zet_id = ?", {zetId}, names.Plain("XB"));
}

void TFormZets::ExportReceipt(std::int64_t bonId) {
  const std::string zetId = GetOpenZetId();
  ExportQuery("select * from sales where bon_id = ? and zet_id = ? and ind_storno = ?", {bonId, zetId, kNo},
              ReceiptExportName(TerminalNo(), bonId));
}

void TFormZets::SaveArticles() {
  ExportQuery("select art_id, tax_id, plu_naziv, cena from arts order by art_id", {}, "Artikli.xml");
}

}  // namespace kalvento
