/*
 * Turns one day's figures into a list of named checks, each setting what the printer reported
 * against what the database adds up to. ReconcileDay only reads: it takes the printer's figures
 * from the day's zets row, sums payments and sales, and gathers every check in a BooksOutcome.
 * RecordBooks then writes that outcome back, and BooksFileText renders the same outcome as text,
 * so both show the same results. ReconcileDay must read recon_note before RecordBooks replaces it,
 * because the text about a lost Z report survives only by being carried over in earlierNote.
 */
#include "DayReconciliation.h"

#include <algorithm>
#include <map>

#include "LinkError.h"
#include "P32_zets.h"

namespace kalvento {
namespace {

constexpr const char* kUnknown = "?";
constexpr std::size_t kNoteLength = 1000;
// At most this many numbers are named in one difference.
constexpr std::size_t kNamedNumbers = 10;

std::string Money(const Currency& value) { return value.Format(2); }

// The open day is tested first, so a figure that is missing because no Z report exists yet stays
// ok. On a closed day a missing figure fails the check. The difference is printer minus database:
// 100.00 against 120.00 gives -20.00, so a minus sign means the database holds more.
BooksCheck MoneyCheck(std::string name, const std::optional<Currency>& printer, const Currency& database, bool open) {
  BooksCheck check{std::move(name), printer ? Money(*printer) : kUnknown, Money(database), {}, true};
  if (open) {
    check.printer = "-";  // no Z report yet
  } else if (!printer) {
    check.ok = false;
    check.difference = "iznos stampaca nepoznat";
  } else if (*printer != database) {
    check.ok = false;
    check.difference = Money(*printer - database);
  }
  return check;
}

std::string NumberList(const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size() && i < kNamedNumbers; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
  }
  // The number in brackets is the size of the whole list, not of the part left out: 12 numbers
  // print the first ten, then " ... (12)".
  if (numbers.size() > kNamedNumbers) text += " ... (" + std::to_string(numbers.size()) + ")";
  return text;
}

BooksCheck FiscalNumbersCheck(SqlQuery& query, const std::string& zetId) {
  std::vector<std::int64_t> numbers;
  for (const SqlRow& row : query.SelectAll("select f.fiscal_no from payments p join fiscal_receipts f"
                                           " on f.bon_id = p.bon_id where p.zet_id = ? order by f.fiscal_no",
                                           {zetId})) {
    numbers.push_back(row.Int(0));
  }
  // The join above drops receipts without a fiscal number, so they are counted separately here.
  // They appear in the database text but never fail the check.
  const auto unrecorded = query.SelectFirst(
      "select count(*) from payments p where p.zet_id = ?"
      " and not exists (select 1 from fiscal_receipts f where f.bon_id = p.bon_id)",
      {zetId});
  const std::int64_t withoutNumber = unrecorded ? unrecorded->Int(0) : 0;

  BooksCheck check{"FISKALNI_BR", "", "", "", true};
  if (numbers.empty()) {
    check.printer = "-";
    check.database = withoutNumber > 0 ? std::to_string(withoutNumber) + " racuna bez fiskalnog broja" : "-";
    return check;
  }
  // Counted from the last number recorded before the day, when there is one.
  std::int64_t from = numbers.front();
  // max() over no rows still yields a row, holding null, hence the IsNull test. Without an earlier
  // number, counting starts at the day's own first number and no gap can show before it.
  if (const auto before = query.SelectFirst("select max(fiscal_no) from fiscal_receipts where fiscal_no < ?",
                                            {static_cast<long long>(numbers.front())});
      before && !before->IsNull(0)) {
    from = before->Int(0) + 1;
  }
  std::vector<std::int64_t> missing;
  std::vector<std::int64_t> repeated;
  // Worked example: with 100 recorded before the day and 103, 103, 105 in it, counting starts at
  // 101. 101 and 102 are missing, 103 is repeated, then 104 is missing. The range reads "101-105"
  // with "3 racuna".
  std::int64_t expected = from;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Relies on the query's order by fiscal_no, which puts equal numbers side by side. A number
    // held three times is still listed once.
    if (i > 0 && numbers[i] == numbers[i - 1]) {
      if (repeated.empty() || repeated.back() != numbers[i]) repeated.push_back(numbers[i]);
      continue;
    }
    // The size limit keeps a huge jump in the numbers from filling memory: collecting stops at
    // 1001 entries, and counting resumes after the current number.
    for (; expected < numbers[i] && missing.size() <= kNamedNumbers * 100; ++expected) missing.push_back(expected);
    expected = numbers[i] + 1;
  }
  check.printer = std::to_string(from) + "-" + std::to_string(numbers.back());
  check.database = std::to_string(numbers.size()) + " racuna";
  if (withoutNumber > 0) check.database += ", " + std::to_string(withoutNumber) + " bez fiskalnog broja";
  if (!missing.empty()) {
    check.ok = false;
    check.difference = "nedostaju u bazi: " + NumberList(missing);
  }
  if (!repeated.empty()) {
    check.ok = false;
    check.difference += (check.difference.empty() ? "" : "; ") + std::string("ponovljeni: ") + NumberList(repeated);
  }
  return check;
}

BooksCheck ZNumberCheck(SqlQuery& query, const std::string& zetId, const std::optional<std::int64_t>& number,
                        bool open) {
  BooksCheck check{"Z_BROJ", number ? std::to_string(*number) : kUnknown, "", "", true};
  if (open) {
    check.printer = "-";
    check.database = "-";
    return check;
  }
  if (!number) {
    check.ok = false;
    check.difference = "Z izvestaj nije primljen";
    return check;
  }
  // The closed days before this one, by number: the last with a known Z
  // number, and the days after it whose Z report never came (each one Z).
  const long long self = ZetNumber(zetId);
  // Keyed by numeric value, so that walking backwards goes from the newest day to the oldest even
  // where zet_id texts differ in length.
  std::map<long long, std::optional<std::int64_t>> days;
  for (const SqlRow& row : query.SelectAll("select zet_id, z_report_no from zets where dtm_tran is not null")) {
    const long long day = ZetNumber(row.Text(0));
    if (day < self) days[day] = row.IsNull(1) ? std::nullopt : std::optional<std::int64_t>(row.Int(1));
  }
  std::int64_t unknownSince = 0;
  std::optional<std::int64_t> lastKnown;
  for (auto day = days.rbegin(); day != days.rend(); ++day) {
    if (day->second) {
      lastKnown = day->second;
      break;
    }
    ++unknownSince;
  }
  // With no earlier Z number known there is nothing to compare with, so the check stays ok.
  if (!lastKnown) {
    check.database = "-";
    return check;
  }
  // Each day without a known number is taken to have used one. If the last known is 57 and two
  // unknown days follow, 60 is expected; a report numbered 62 then means two made elsewhere, "br.
  // 60-61".
  const std::int64_t expected = *lastKnown + unknownSince + 1;
  check.database = std::to_string(expected);
  if (*number > expected) {
    check.ok = false;
    check.difference = "Z izvestaja van linka: " + std::to_string(*number - expected) + " (br. " +
                       std::to_string(expected) + (*number - expected > 1 ? "-" + std::to_string(*number - 1) : "") +
                       ")";
  } else if (*number < expected) {
    check.ok = false;
    check.difference = "broj Z izvestaja manji od ocekivanog";
  }
  return check;
}

}  // namespace

bool BooksOutcome::Agrees() const {
  // An outcome without checks agrees, since all_of is true for an empty list.
  return std::all_of(checks.begin(), checks.end(), [](const BooksCheck& check) { return check.ok; });
}

std::string BooksOutcome::Note() const {
  std::string note = earlierNote;
  for (const BooksCheck& check : checks) {
    if (check.ok) continue;
    if (!note.empty()) note += " ";
    note += check.name + ": stampac " + check.printer + ", baza " + check.database + " (" + check.difference + ").";
  }
  return note;
}

// Names only the failed checks, for example "day 000041 closed: books differ (UKUPNO, PDV3)"; the
// figures are left to Note.
std::string BooksOutcome::Summary() const {
  const std::string day = "day " + zetId + (open ? " open" : " closed");
  if (Agrees()) return day + ": books agree";
  std::string names;
  for (const BooksCheck& check : checks) {
    if (!check.ok) names += (names.empty() ? "" : ", ") + check.name;
  }
  return day + ": books differ (" + names + ")";
}

BooksOutcome ReconcileDay(TFormConnection& connection, const std::string& zetId) {
  SqlQuery query(connection);
  const auto day = query.SelectFirst(
      "select dtm_tran, fp_iznos, fp_vat0, fp_vat1, fp_vat2, fp_vat3, fp_vat4, fp_vat5, fp_vat6, fp_vat7, fp_vat8,"
      " z_report_no, recon_note from zets where zet_id = ?",
      {zetId});
  if (!day) throw LinkError("Dan " + zetId + " ne postoji u bazi");
  BooksOutcome outcome;
  outcome.zetId = zetId;
  outcome.open = day->IsNull(0);
  outcome.closingTime = outcome.open ? std::string() : day->Text(0);
  // Columns are read by position in the select above: 1 is the total, 2 to 10 the tax groups, 11
  // the Z number, 12 the note. Adding a column anywhere but at the end shifts them.
  const auto printerMoney = [&](int column) {
    return day->IsNull(column) ? std::nullopt : std::optional<Currency>(day->Money(column));
  };
  // A Z report that never came: its note leads the day's note.
  if (!day->IsNull(12) && day->Text(12).rfind("Z izvestaj bez odgovora", 0) == 0) {
    // The prefix tested above must match the text CloseDayThePrinterClosed writes. Only the part
    // before " UKUPNO:" is kept, otherwise each new run would repeat the differences of the last
    // one. This needs UKUPNO to remain the first check; if it isn't found, the whole note is kept.
    const std::string note = day->Text(12);
    const auto end = note.find(" UKUPNO:");
    outcome.earlierNote = note.substr(0, end);
  }

  // Every receipt's total as the printer closed it: a receipt whose lines
  // were all cancelled stands at 0.00 (its ind_storno also marks a receipt
  // with a single cancelled line, so it cannot choose the receipts here).
  const auto receipts = query.SelectFirst("select sum(iznos) from payments where zet_id = ?", {zetId});
  const Currency total = receipts && !receipts->IsNull(0) ? receipts->Money(0) : Currency();
  outcome.checks.push_back(MoneyCheck("UKUPNO", printerMoney(1), total, outcome.open));

  // Groups without sales stay at zero and are still compared, so a printer total in a group the
  // database has no sales for shows up as a difference.
  std::array<Currency, 9> groups{};
  for (const SqlRow& row : query.SelectAll(
           "select tax_id, sum(iznos) from sales where zet_id = ? and ind_storno = 'N' group by tax_id", {zetId})) {
    const std::string tax = row.Text(0);
    if (tax.size() == 1 && tax[0] >= '0' && tax[0] <= '8' && !row.IsNull(1)) {
      groups[static_cast<std::size_t>(tax[0] - '0')] = row.Money(1);
    }
  }
  for (int group = 0; group < 9; ++group) {
    outcome.checks.push_back(MoneyCheck("PDV" + std::to_string(group), printerMoney(2 + group),
                                        groups[static_cast<std::size_t>(group)], outcome.open));
  }
  outcome.checks.push_back(FiscalNumbersCheck(query, zetId));
  outcome.checks.push_back(ZNumberCheck(
      query, zetId, day->IsNull(11) ? std::nullopt : std::optional<std::int64_t>(day->Int(11)), outcome.open));
  return outcome;
}

void RecordBooks(TFormConnection& connection, const BooksOutcome& outcome) {
  // The old rows' removal, the new rows and the day row's update share one transaction, so
  // zet_checks and recon_ok change together.
  Transaction transaction(connection);
  SqlQuery query(connection);
  query.Exec("delete from zet_checks where zet_id = ?", {outcome.zetId});
  int number = 0;
  for (const BooksCheck& check : outcome.checks) {
    query.Exec(
        "insert into zet_checks (zet_id, check_no, check_name, fp_value, db_value, difference, ind_ok)"
        " values (?, ?, ?, ?, ?, ?, ?)",
        {outcome.zetId, ++number, check.name, check.printer, check.database, check.difference, check.ok ? "D" : "N"});
  }
  // Cut from the end, so the earlier note in front is the last to be lost. The file text uses the
  // uncut note.
  const std::string note = outcome.Note().substr(0, kNoteLength);
  // Books recorded anew wait for an operator anew.
  query.Exec("update zets set recon_ok = ?, recon_note = ?, recon_ack = null where zet_id = ?",
             {outcome.Agrees() ? "D" : "N", note.empty() ? SqlValue(nullptr) : SqlValue(note), outcome.zetId});
  transaction.Commit();
}

std::string BooksFileText(const BooksOutcome& outcome) {
  std::string text = "Dan;" + outcome.zetId + "\r\n";
  text += (outcome.open ? std::string("Otvoren;") : "Zatvoren;" + outcome.closingTime) + "\r\n";
  text += std::string("Ishod;") + (outcome.Agrees() ? "knjige se slazu" : "knjige se ne slazu") + "\r\n";
  if (!outcome.Agrees()) text += "Napomena;" + outcome.Note() + "\r\n";
  text += "Provera;Stampac;Baza;Razlika;Slaze se\r\n";
  for (const BooksCheck& check : outcome.checks) {
    text += check.name + ";" + check.printer + ";" + check.database + ";" + check.difference + ";" +
            (check.ok ? "D" : "N") + "\r\n";
  }
  return text;
}

std::string BooksFileName(const std::string& terminalNo, const std::string& zetId) {
  return "RZ" + terminalNo + "_" + zetId + ".txt";
}

// FiscalNumbersCheck finds these rows through bon_id in payments. A number whose receipt has no
// payments row is not counted for any day, yet it can still set the starting point through
// max(fiscal_no).
void RecordFiscalReceipt(TFormConnection& connection, std::int64_t bonId, std::int64_t receiptNo,
                         std::int64_t fiscalNo) {
  SqlQuery(connection)
      .Exec("insert into fiscal_receipts (bon_id, receipt_no, fiscal_no) values (?, ?, ?)",
            {static_cast<long long>(bonId), static_cast<long long>(receiptNo), static_cast<long long>(fiscalNo)});
}

}  // namespace kalvento
