/*
 * Simulates the fiscal printer's commands on one printer state, from sales and payments to reports
 * and articles. Execute() first tries the planned refusals and the paper check, then passes the
 * command through Dispatch() to its handler, and builds the status bytes and a journal entry from
 * the outcome. Handlers must check everything before they change the state, because a refusal only
 * discards the outcome and undoes nothing. A fiscal receipt goes through opening, sales, payments
 * and closing in that order; closing adds it to the day totals, which a Z report clears.
 */
#include "FiscalPrinter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Cp1250.h"
#include "Money.h"

namespace kalvento::sim {
namespace {

constexpr std::size_t kDisplayWidth = 20;
constexpr std::size_t kPrintWidth = 30;
constexpr std::size_t kCashierNameLength = 24;
constexpr std::size_t kMaxPluDigits = 6;  // enough to see "outside 1..3000" without overflow

// Empty fields are kept: "a,,b" gives three parts and an empty text gives one, so callers can
// check the exact number of fields. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// An empty text does not count as digits, so a missing field fails the same check as one with a
// letter in it.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A PLU number of 1..kMaxPluDigits digits; -1 when malformed.
int ParsePlu(std::string_view text) {
  // The length is checked before the conversion, so the largest value is 999999 and fits an int.
  // Leading zeros are accepted.
  if (!AllDigits(text) || text.size() > kMaxPluDigits) return -1;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

std::string Cut(std::string_view text, std::size_t width) { return std::string(text.substr(0, width)); }

// DDMMYY → YYMMDD for ordering; empty when it is no calendar date.
std::string SortableDate(std::string_view ddmmyy) {
  if (ddmmyy.size() != 6 || !AllDigits(ddmmyy)) return {};
  const int day = (ddmmyy[0] - '0') * 10 + (ddmmyy[1] - '0');
  const int month = (ddmmyy[2] - '0') * 10 + (ddmmyy[3] - '0');
  const int year = 2000 + (ddmmyy[4] - '0') * 10 + (ddmmyy[5] - '0');
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return {};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The 29th of February passes only in a leap year: "290224" becomes "240229", while "290223"
  // gives an empty string. With every year in 2000..2099, the results can be compared as plain
  // strings.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return {};
  return std::string(ddmmyy.substr(4, 2)) + std::string(ddmmyy.substr(2, 2)) + std::string(ddmmyy.substr(0, 2));
}

std::string HexStatus(const StatusBytes& status) {
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", status[0], status[1], status[2], status[3], status[4],
                status[5]);
  return text;
}

std::string PluReply(int number, const Plu& plu) {
  return "P," + std::to_string(number) + "," +
         std::string(1, static_cast<char>(kTaxLetters[static_cast<std::size_t>(plu.group)])) + "," +
         std::to_string(plu.price) + "," + plu.name;
}

}  // namespace

// Execute() asks this while receipt or journal paper is out; a command not listed is then refused,
// even an unknown one. Command 83 passes only as a query, without data, and 107 only with its
// reading subcommands.
bool RunsWithoutPaper(int command, std::string_view data) {
  switch (command) {
    case 33:
    case 35:
    case 47:
    case 62:
    case 74:
    case 76:
    case 90:
    case 99:
    case 103:
      return true;
    case 83:
      return data.empty();
    case 107:
      return !data.empty() && (data[0] == 'I' || data[0] == 'R' || data[0] == 'F' || data[0] == 'N');
    default:
      return false;
  }
}

FiscalPrinter::FiscalPrinter(PrinterState& state, Journal& journal, const Clock& clock)
    : state_(state), journal_(journal), clock_(clock) {}

// A negative `seq` is left out of the journal entry. The request is journalled once its outcome is
// known, so an entry written by the handler itself, such as a closed receipt, stands before it.
CommandResult FiscalPrinter::Execute(int command, std::string_view data, int seq) {
  Outcome outcome;
  if (RefusedByRule(command, data)) {
    outcome = Refuse(Refusal::Plain);
  } else if ((state_.conditions.paperOut || state_.conditions.journalOut) && !RunsWithoutPaper(command, data)) {
    outcome = Refuse(Refusal::Plain);
  } else {
    outcome = Dispatch(command, data);
  }
  if (outcome.refusal != Refusal::None) {
    // Handlers check before they touch anything; a refusal leaves no trace.
    outcome.reply.clear();
    outcome.changed = false;
    outcome.printedLines = 0;
  }
  CommandResult result;
  result.reply = std::move(outcome.reply);
  // Computed after the handler has run, so it already shows the command's effect: a successful 48
  // returns with the bit for an open fiscal receipt set.
  result.status = StatusFor(outcome.refusal);
  result.refused = outcome.refusal != Refusal::None;
  result.changed = outcome.changed;
  result.printedLines = outcome.printedLines;

  Json entry;
  entry["type"] = "request";
  if (seq >= 0) entry["seq"] = seq;
  entry["cmd"] = command;
  entry["data"] = Cp1250ToUtf8(data);
  entry["reply"] = Cp1250ToUtf8(result.reply);
  entry["status"] = HexStatus(result.status);
  entry["refused"] = result.refused;
  journal_.Append(std::move(entry));
  return result;
}

// Calls the handler directly, so neither the refusal rules nor the paper check apply. The open
// receipt is checked first because DailyReport() would refuse only after the journal had noted a
// report by hand.
bool FiscalPrinter::ZReportByHand() {
  if (state_.AnyReceiptOpen()) return false;
  journal_.Append(Json{{"type", "by_hand"}, {"what", "Z report"}});
  DailyReport("0");
  return true;
}

// Books a finished receipt in one step: a single line over one unit, paid in cash, in the first
// active tax group (flags starting "01" give index 1). The day's sales by article are not touched.
bool FiscalPrinter::ReceiptByHand(std::int64_t amount) {
  const std::size_t group = state_.taxFlags.find('1');
  if (state_.AnyReceiptOpen() || group == std::string::npos || amount <= 0) return false;
  ++state_.receiptCounter;
  ++state_.fiscalCounter;
  FiscalReceipt receipt;
  receipt.receiptNo = state_.receiptCounter;
  receipt.fiscalNo = state_.fiscalCounter;
  receipt.lines.push_back({0, "Rucno", static_cast<int>(group), 1000, amount, amount, false});
  receipt.payments.push_back({'P', amount});
  state_.dayTotals[group] += amount;
  ++state_.dayReceipts;
  state_.cash += amount;
  state_.last = {1, amount, amount};
  Json entry;
  entry["type"] = "fiscal_receipt";
  Json record = FiscalReceiptToJson(receipt);
  for (auto& [key, value] : record.items()) entry[key] = std::move(value);
  entry["by_hand"] = true;
  journal_.Append(std::move(entry));
  return true;
}

// Counts the command for each matching rule until one fires. A rule with occurrence 3 lets two
// matches pass, refuses the third and is removed; rules after it do not count that command. An
// empty prefix matches any data.
bool FiscalPrinter::RefusedByRule(int command, std::string_view data) {
  for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
    if (rule->command != command || data.substr(0, rule->dataPrefix.size()) != rule->dataPrefix) continue;
    if (++rule->seen >= rule->occurrence) {
      rules_.erase(rule);
      return true;
    }
  }
  return false;
}

StatusBytes FiscalPrinter::CurrentStatus() const { return StatusFor(Refusal::None); }

// Builds the bytes afresh from the state and the refusal. In byte 0 a plain refusal contributes
// 0x20, a syntax error 0x21 and an invalid command 0x22; the clock and display bits are added to
// that.
StatusBytes FiscalPrinter::StatusFor(Refusal refusal) const {
  StatusBytes s{};
  if (refusal != Refusal::None) s[0] |= 1 << 5;
  if (refusal == Refusal::InvalidCmd) s[0] |= 1 << 1;
  if (refusal == Refusal::Syntax) s[0] |= 1 << 0;
  if (!state_.clockSet) s[0] |= 1 << 2;
  if (state_.conditions.displayUnplugged) s[0] |= 1 << 3;
  // Journal paper out also stops the receipt side, so the host sees both bits.
  if (state_.conditions.paperOut || state_.conditions.journalOut) s[2] |= 1 << 0;
  if (state_.conditions.journalOut) s[2] |= 1 << 2;
  if (state_.fiscal) s[2] |= 1 << 3;
  if (state_.nonFiscal) s[2] |= 1 << 5;
  if (state_.fiscalised) s[5] |= 1 << 3;
  return s;
}

// Gives "DD-MM-YY hh:mm:ss" moved by the stored offset: at 23:30:00 on 31 December 2026 an offset
// of 3600 gives "01-01-27 00:30:00".
std::string FiscalPrinter::ClockText() const {
  const LocalTime now = clock_.Now();
  std::tm fields{};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  // The offset is applied in calendar arithmetic without a time zone, so a
  // shift never meets a daylight-saving gap.
  const std::time_t shifted = timegm(&fields) + static_cast<std::time_t>(state_.clockOffsetSeconds);
  std::tm out{};
  gmtime_r(&shifted, &out);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", out.tm_mday, out.tm_mon + 1,
                (out.tm_year + 1900) % 100, out.tm_hour, out.tm_min, out.tm_sec);
  return text;
}

int FiscalPrinter::HeaderLineCount() const {
  return static_cast<int>(std::count_if(state_.headerLines.begin(), state_.headerLines.end(),
                                        [](const std::string& line) { return !line.empty(); }));
}

// Passes the data on unparsed, since each handler checks its own format. A number without a case
// is refused as an invalid command.
FiscalPrinter::Outcome FiscalPrinter::Dispatch(int command, std::string_view data) {
  switch (command) {
    case 33:
      return ClearDisplay();
    case 35:
      return DisplayLine(state_.displayLower, data);
    case 47:
      return DisplayLine(state_.displayUpper, data);
    case 38:
      return OpenNonFiscal();
    case 39:
      return CloseNonFiscal();
    case 42:
      return PrintNonFiscalLine(data);
    case 43:
      return SetHeaderLine(data);
    case 48:
      return OpenFiscal(data);
    case 52:
      return Sell(data);
    case 53:
      return Pay(data);
    case 56:
      return CloseFiscal();
    case 60:
      return ShiftClock(data);
    case 62:
      return {Refusal::None, ClockText(), false, 0};
    case 69:
      return DailyReport(data);
    case 70:
      return CashInOut(data);
    case 74:
      // Has nothing to reply: the answer is the status bytes that Execute() puts into every
      // result.
      return {};
    case 50:
    case 79:
      return PeriodReport(command, data);
    case 80:
      return {};
    case 83:
      return TaxSettings(data);
    case 90:
      return Diagnostics();
    case 99:
      return {Refusal::None, state_.taxNumber, false, 0};
    case 102:
      return SetCashier(data);
    case 76:
      return ReceiptStatus();
    case 103:
      return ReceiptInfo();
    case 106:
      return OpenDrawer(data);
    case 107:
      return Articles(data);
    case 111:
      return ArticlesSold();
    default:
      return Refuse(Refusal::InvalidCmd);
  }
}

FiscalPrinter::Outcome FiscalPrinter::ClearDisplay() {
  state_.displayUpper.clear();
  state_.displayLower.clear();
  return {};
}

// `line` is the upper or lower text chosen by Dispatch(). It is replaced as a whole, so a shorter
// text leaves no remains.
FiscalPrinter::Outcome FiscalPrinter::DisplayLine(std::string& line, std::string_view data) {
  line = Cut(data, kDisplayWidth);
  return {};
}

// The number comes from the counter that fiscal receipts use too, so both kinds share one series.
// The check stands before the increment, or a refused command would use up a number.
FiscalPrinter::Outcome FiscalPrinter::OpenNonFiscal() {
  if (state_.AnyReceiptOpen()) return Refuse(Refusal::InvalidCmd);
  ++state_.receiptCounter;
  state_.nonFiscal = NonFiscalReceipt{state_.receiptCounter, {}};
  return {Refusal::None, std::to_string(state_.receiptCounter), true, HeaderLineCount() + 1};
}

FiscalPrinter::Outcome FiscalPrinter::CloseNonFiscal() {
  if (!state_.nonFiscal) return Refuse(Refusal::InvalidCmd);
  Json entry;
  entry["type"] = "nonfiscal_receipt";
  entry["receipt_no"] = state_.nonFiscal->receiptNo;
  Json lines = Json::array();
  for (const std::string& line : state_.nonFiscal->lines) lines.push_back(Cp1250ToUtf8(line));
  entry["lines"] = std::move(lines);
  journal_.Append(std::move(entry));
  const std::int64_t number = state_.nonFiscal->receiptNo;
  state_.nonFiscal.reset();
  return {Refusal::None, std::to_string(number), true, 2};
}

FiscalPrinter::Outcome FiscalPrinter::PrintNonFiscalLine(std::string_view data) {
  if (!state_.nonFiscal) return Refuse(Refusal::InvalidCmd);
  state_.nonFiscal->lines.push_back(Cut(data, kPrintWidth));
  return {Refusal::None, {}, true, 1};
}

FiscalPrinter::Outcome FiscalPrinter::SetHeaderLine(std::string_view data) {
  if (data.empty() || data[0] < '0' || data[0] > '9') return Refuse(Refusal::Syntax);
  state_.headerLines[static_cast<std::size_t>(data[0] - '0')] = std::string(data.substr(1));
  return {Refusal::None, {}, true, 0};
}

// Checks the format, then for an open receipt, then the password, so an open receipt gives an
// invalid command even with a wrong password. Both counters move only after the last check.
FiscalPrinter::Outcome FiscalPrinter::OpenFiscal(std::string_view data) {
  // "operator;password,till"
  const std::size_t semicolon = data.find(';');
  if (semicolon == std::string_view::npos) return Refuse(Refusal::Syntax);
  const std::size_t comma = data.find(',', semicolon + 1);
  if (comma == std::string_view::npos) return Refuse(Refusal::Syntax);
  if (!AllDigits(data.substr(0, semicolon)) || !AllDigits(data.substr(comma + 1))) return Refuse(Refusal::Syntax);
  if (state_.AnyReceiptOpen()) return Refuse(Refusal::InvalidCmd);
  // In "1;****,1" the semicolon is at 1 and the comma at 6, so the password is the 4 characters
  // from position 2.
  if (data.substr(semicolon + 1, comma - semicolon - 1) != state_.operatorPassword) return Refuse(Refusal::Syntax);
  if (state_.taxFlags.find('1') == std::string::npos) return Refuse(Refusal::InvalidCmd);
  ++state_.receiptCounter;
  ++state_.fiscalCounter;
  FiscalReceipt receipt;
  receipt.receiptNo = state_.receiptCounter;
  receipt.fiscalNo = state_.fiscalCounter;
  state_.fiscal = std::move(receipt);
  state_.last = {};
  return {Refusal::None, std::to_string(state_.receiptCounter) + "," + std::to_string(state_.fiscalCounter), true,
          HeaderLineCount() + 2};
}

// Sells one line or, with "-", cancels one. Quantities are in thousandths, so the default of 1000
// is one unit. The first payment ends the sales: after it this command is refused.
FiscalPrinter::Outcome FiscalPrinter::Sell(std::string_view data) {
  // "S" ["-"] PLU ["*" quantity]
  if (data.empty() || data[0] != 'S') return Refuse(Refusal::Syntax);
  data.remove_prefix(1);
  const bool cancel = !data.empty() && data[0] == '-';
  if (cancel) data.remove_prefix(1);
  const std::size_t star = data.find('*');
  const int number = ParsePlu(data.substr(0, star));
  if (number < 0) return Refuse(Refusal::Syntax);
  std::int64_t quantity = 1000;
  if (star != std::string_view::npos) {
    const auto parsed = ParseThousandths(data.substr(star + 1));
    if (!parsed || *parsed <= 0 || *parsed > kMaxQuantityThousandths) return Refuse(Refusal::Syntax);
    quantity = *parsed;
  }
  if (!state_.fiscal || !state_.fiscal->payments.empty()) return Refuse(Refusal::InvalidCmd);
  FiscalReceipt& receipt = *state_.fiscal;

  if (cancel) {
    // Article and quantity must both match, so a line of 2 units cannot be reduced by cancelling
    // 1. Lines already cancelled are passed over, so a repeated cancel finds the next equal line.
    const auto line = std::find_if(receipt.lines.begin(), receipt.lines.end(), [&](const SaleLine& l) {
      return l.plu == number && l.quantity == quantity && !l.cancelled;
    });
    if (line == receipt.lines.end()) return Refuse(Refusal::InvalidCmd);
    line->cancelled = true;
    DaySale& sale = state_.daySales[number];
    // Takes back the amount stored at the sale, so a price changed meanwhile through 107 leaves no
    // difference. The entry stays even at zero and keeps the article from being deleted until the
    // Z report.
    sale.quantity -= line->quantity;
    sale.amount -= line->amount;
    return {Refusal::None, std::to_string(-line->amount), true, 1};
  }

  const auto plu = state_.plus.find(number);
  if (plu == state_.plus.end()) return Refuse(Refusal::Syntax);
  const std::int64_t amount = LineAmount(plu->second.price, quantity);
  if (amount > kMaxAmountHundredths || receipt.Total() + amount > kMaxAmountHundredths) return Refuse(Refusal::Syntax);
  receipt.lines.push_back({number, plu->second.name, plu->second.group, quantity, plu->second.price, amount, false});
  DaySale& sale = state_.daySales[number];
  sale.quantity += quantity;
  sale.amount += amount;
  return {Refusal::None, std::to_string(amount), true, 1};
}

// Payments add up, and the reply gives the rest due or the change in hundredths. With a total of
// 15000, paying 10000 answers "R,5000" and a further 6000 answers "D,1000"; an exact payment gives
// "D,0".
FiscalPrinter::Outcome FiscalPrinter::Pay(std::string_view data) {
  if (data.empty() || std::string_view("PDCN").find(data[0]) == std::string_view::npos) return Refuse(Refusal::Syntax);
  const auto amount = ParseHundredths(data.substr(1));
  if (!amount || *amount > kMaxAmountHundredths) return Refuse(Refusal::Syntax);
  if (!state_.fiscal) return Refuse(Refusal::InvalidCmd);
  FiscalReceipt& receipt = *state_.fiscal;
  receipt.payments.push_back({data[0], *amount});
  const std::int64_t due = receipt.Total() - receipt.Paid();
  const std::string reply = due > 0 ? "R," + std::to_string(due) : "D," + std::to_string(-due);
  return {Refusal::None, reply, true, 1};
}

// Needs at least one payment, even when the total is zero, and payments that cover the total. Only
// here does the receipt reach the tax group totals and the cash.
FiscalPrinter::Outcome FiscalPrinter::CloseFiscal() {
  if (!state_.fiscal) return Refuse(Refusal::InvalidCmd);
  const FiscalReceipt& receipt = *state_.fiscal;
  const std::int64_t total = receipt.Total();
  const std::int64_t paid = receipt.Paid();
  if (receipt.payments.empty() || paid < total) return Refuse(Refusal::InvalidCmd);

  // Cancelled lines are still in the list and must be skipped, or they would count as turnover.
  for (const SaleLine& line : receipt.lines)
    if (!line.cancelled) state_.dayTotals[static_cast<std::size_t>(line.group)] += line.amount;
  ++state_.dayReceipts;
  const std::int64_t change = paid - total;
  std::int64_t cashPaid = 0;
  for (const Payment& p : receipt.payments)
    if (p.kind == 'P') cashPaid += p.amount;
  // Change is taken from the cash whatever the means of payment. A total of 15000 paid with 10000
  // as 'D' and 6000 as 'P' gives 1000 change, and the cash grows by 5000.
  state_.cash += cashPaid - change;
  state_.last = {static_cast<std::int64_t>(receipt.lines.size()), total, paid};

  Json entry;
  entry["type"] = "fiscal_receipt";
  Json record = FiscalReceiptToJson(receipt);
  for (auto& [key, value] : record.items()) entry[key] = std::move(value);
  entry["change"] = FormatHundredths(change);
  entry["cashier"] = Cp1250ToUtf8(state_.cashierName);
  journal_.Append(std::move(entry));

  // Reply and line count are built before the reset, because `receipt` refers to the very object
  // that the reset destroys.
  const std::string reply = std::to_string(receipt.receiptNo) + "," + std::to_string(receipt.fiscalNo);
  const int printed = static_cast<int>(receipt.lines.size() + receipt.payments.size()) + 5;
  state_.fiscal.reset();
  return {Refusal::None, reply, true, printed};
}

// Each "1" adds an hour and each "0" takes one away, so repeated commands accumulate in the offset
// that ClockText() applies.
FiscalPrinter::Outcome FiscalPrinter::ShiftClock(std::string_view data) {
  if (data != "1" && data != "0") return Refuse(Refusal::Syntax);
  if (state_.AnyReceiptOpen()) return Refuse(Refusal::InvalidCmd);
  state_.clockOffsetSeconds += data == "1" ? 3600 : -3600;
  return {Refusal::None, {}, true, 0};
}

// "0" makes a Z report, which closes the day, and "2" an X report, which leaves the figures alone.
// A second character 'A' or 'N' is accepted without effect.
FiscalPrinter::Outcome FiscalPrinter::DailyReport(std::string_view data) {
  if (data.empty() || (data[0] != '0' && data[0] != '2')) return Refuse(Refusal::Syntax);
  if (data.size() > 2 || (data.size() == 2 && data[1] != 'A' && data[1] != 'N')) return Refuse(Refusal::Syntax);
  if (state_.AnyReceiptOpen()) return Refuse(Refusal::InvalidCmd);
  const bool z = data[0] == '0';
  // An X report shows the number that the next Z report will get; only the Z report stores it.
  const std::int64_t number = state_.zReportCounter + 1;
  std::int64_t total = 0;
  for (const std::int64_t t : state_.dayTotals) total += t;

  // With the counter at 41 and 10000 and 5000 in the first two of otherwise empty groups, the
  // reply begins "42,15000,10000,5000".
  std::string reply = std::to_string(number) + "," + std::to_string(total);
  Json groups = Json::array();
  for (const std::int64_t t : state_.dayTotals) {
    reply += ',';
    reply += std::to_string(t);
    groups.push_back(FormatHundredths(t));
  }
  Json entry;
  entry["type"] = "report";
  entry["kind"] = z ? "Z" : "X";
  entry["number"] = number;
  entry["receipts"] = state_.dayReceipts;
  entry["total"] = FormatHundredths(total);
  entry["groups"] = std::move(groups);
  entry["cash"] = FormatHundredths(state_.cash);
  entry["cash_in"] = FormatHundredths(state_.cashIn);
  entry["cash_out"] = FormatHundredths(state_.cashOut);
  journal_.Append(std::move(entry));

  if (!z) return {Refusal::None, reply, false, 20};
  state_.zReportCounter = number;
  state_.dayTotals = {};
  state_.dayReceipts = 0;
  state_.daySales.clear();
  state_.cash = state_.cashIn = state_.cashOut = 0;
  state_.last = {};
  return {Refusal::None, reply, true, 20};
}

// A positive amount puts cash in and a negative one takes it out, but never more than is there.
// Withdrawals are summed without their sign: from an empty drawer, 5000 in and then 2000 out
// answers "3000,5000,2000".
FiscalPrinter::Outcome FiscalPrinter::CashInOut(std::string_view data) {
  const auto amount = ParseHundredths(data, true);
  if (!amount || *amount > kMaxAmountHundredths || *amount < -kMaxAmountHundredths) return Refuse(Refusal::Syntax);
  if (state_.AnyReceiptOpen() || state_.cash + *amount < 0) return Refuse(Refusal::InvalidCmd);
  state_.cash += *amount;
  (*amount >= 0 ? state_.cashIn : state_.cashOut) += *amount >= 0 ? *amount : -*amount;
  Json entry;
  entry["type"] = "cash";
  entry["amount"] = FormatHundredths(*amount);
  entry["cash"] = FormatHundredths(state_.cash);
  journal_.Append(std::move(entry));
  return {Refusal::None,
          std::to_string(state_.cash) + "," + std::to_string(state_.cashIn) + "," + std::to_string(state_.cashOut),
          true, 4};
}

FiscalPrinter::Outcome FiscalPrinter::PeriodReport(int command, std::string_view data) {
  const auto parts = Split(data, ',');
  if (parts.size() != 2) return Refuse(Refusal::Syntax);
  // DDMMYY would sort by day, so the order is checked as YYMMDD: 150126 to 010226 is valid because
  // "260115" comes before "260201".
  const std::string from = SortableDate(parts[0]);
  const std::string to = SortableDate(parts[1]);
  if (from.empty() || to.empty() || from > to) return Refuse(Refusal::Syntax);
  Json entry;
  entry["type"] = "report";
  entry["kind"] = command == 79 ? "periodic" : "tax";
  entry["from"] = std::string(parts[0]);
  entry["to"] = std::string(parts[1]);
  journal_.Append(std::move(entry));
  return {Refusal::None, {}, false, 12};
}

// Without data it answers the current settings; otherwise the flags and one rate per tax group
// replace them together.
FiscalPrinter::Outcome FiscalPrinter::TaxSettings(std::string_view data) {
  if (data.empty()) {
    std::string reply = "02," + state_.taxFlags;
    for (const int rate : state_.taxRates) {
      reply += ',';
      reply += std::to_string(rate);
    }
    return {Refusal::None, reply, false, 0};
  }
  const auto parts = Split(data, ',');
  if (parts.size() != 2 + kTaxGroupCount || parts[0] != "02" || parts[1].size() != kTaxGroupCount ||
      parts[1].find_first_not_of("01") != std::string_view::npos)
    return Refuse(Refusal::Syntax);
  // Collected locally first, so that a bad rate further on refuses the command without leaving
  // some of the rates changed.
  std::array<int, kTaxGroupCount> rates{};
  for (std::size_t g = 0; g < kTaxGroupCount; ++g) {
    const std::string_view rate = parts[2 + g];
    if (!AllDigits(rate) || rate.size() > 2) return Refuse(Refusal::Syntax);
    rates[g] = std::stoi(std::string(rate));
  }
  std::int64_t turnover = 0;
  for (const std::int64_t t : state_.dayTotals) turnover += t != 0 ? 1 : 0;
  // Articles store the index of their tax group, so their presence blocks a change of the groups;
  // only number 1 is exempt.
  const bool otherArticles =
      std::any_of(state_.plus.begin(), state_.plus.end(), [](const auto& entry) { return entry.first != 1; });
  if (state_.AnyReceiptOpen() || state_.dayReceipts > 0 || turnover > 0 || otherArticles)
    return Refuse(Refusal::InvalidCmd);
  state_.taxFlags = std::string(parts[1]);
  state_.taxRates = rates;
  return {Refusal::None, {}, true, 4};
}

FiscalPrinter::Outcome FiscalPrinter::Diagnostics() {
  return {
      Refusal::None,
      state_.firmware + "," + state_.switches + "," + state_.country + "," + state_.deviceNo + "," + state_.moduleNo,
      false, 0};
}

FiscalPrinter::Outcome FiscalPrinter::SetCashier(std::string_view data) {
  // "operator,password,name"; the name may itself hold commas.
  const std::size_t first = data.find(',');
  if (first == std::string_view::npos) return Refuse(Refusal::Syntax);
  const std::size_t second = data.find(',', first + 1);
  if (second == std::string_view::npos || !AllDigits(data.substr(0, first))) return Refuse(Refusal::Syntax);
  if (data.substr(first + 1, second - first - 1) != state_.operatorPassword) return Refuse(Refusal::Syntax);
  if (state_.AnyReceiptOpen()) return Refuse(Refusal::InvalidCmd);
  state_.cashierName = Cut(data.substr(second + 1), kCashierNameLength);
  return {Refusal::None, {}, true, 0};
}

// The first field tells whether the figures belong to the open receipt or to the last one closed,
// which a Z report resets. Cancelled lines are included in the line count.
FiscalPrinter::Outcome FiscalPrinter::ReceiptStatus() {
  if (state_.fiscal) {
    const FiscalReceipt& r = *state_.fiscal;
    return {Refusal::None,
            "1," + std::to_string(r.lines.size()) + "," + std::to_string(r.Total()) + "," + std::to_string(r.Paid()),
            false, 0};
  }
  return {Refusal::None,
          "0," + std::to_string(state_.last.items) + "," + std::to_string(state_.last.amount) + "," +
              std::to_string(state_.last.paid),
          false, 0};
}

FiscalPrinter::Outcome FiscalPrinter::ReceiptInfo() {
  // canVoid, then the same figures as 76 for a reader by hand.
  if (!state_.fiscal) return {Refusal::None, "0,0,0,0", false, 0};
  // The first field stays "1" until the first payment, the same span in which Sell() accepts lines
  // and cancels.
  const FiscalReceipt& r = *state_.fiscal;
  return {Refusal::None,
          std::string(r.payments.empty() ? "1" : "0") + "," + std::to_string(r.lines.size()) + "," +
              std::to_string(r.Total()) + "," + std::to_string(r.Paid()),
          false, 0};
}

FiscalPrinter::Outcome FiscalPrinter::OpenDrawer(std::string_view data) {
  if (!AllDigits(data) || data.size() > 5) return Refuse(Refusal::Syntax);
  return {};
}

// The first character selects the subcommand. Malformed data is refused as a syntax error and a
// conflict with the stored articles as an invalid command, while a read that finds no article
// succeeds with the reply "F".
FiscalPrinter::Outcome FiscalPrinter::Articles(std::string_view data) {
  if (data.empty()) return Refuse(Refusal::Syntax);
  const char sub = data[0];
  data.remove_prefix(1);
  auto& plus = state_.plus;
  switch (sub) {
    case 'I':
      return {Refusal::None,
              std::to_string(kPluCapacity) + "," + std::to_string(kPluNameLength) + "," + std::to_string(plus.size()),
              false, 0};
    case 'P': {
      // letter PLU "," price "," name
      if (data.empty()) return Refuse(Refusal::Syntax);
      const int group = TaxGroupOfLetter(static_cast<std::uint8_t>(data[0]));
      const auto parts = Split(data.substr(1), ',');
      if (parts.size() < 3) return Refuse(Refusal::Syntax);
      const int number = ParsePlu(parts[0]);
      const auto price = ParseHundredths(parts[1]);
      // The name is everything after the second comma, commas included.
      const std::size_t nameStart = parts[0].size() + parts[1].size() + 3;
      // The 3 covers the tax letter, which `parts` lacks, and two commas: after "12" and a
      // five-character price the name starts at 2 + 5 + 3 = 10.
      const std::string name = Cut(data.substr(nameStart), kPluNameLength);
      if (number < 1 || number > kPluCapacity || !price || *price > kMaxAmountHundredths || group < 0 ||
          !state_.TaxGroupActive(group) || name.empty())
        return Refuse(Refusal::Syntax);
      if (plus.contains(number)) return Refuse(Refusal::InvalidCmd);
      // Names are compared after cutting, so two long ones that agree up to the length limit count
      // as duplicates.
      if (std::any_of(plus.begin(), plus.end(), [&](const auto& entry) { return entry.second.name == name; }))
        return Refuse(Refusal::InvalidCmd);
      plus[number] = Plu{group, *price, name};
      return {Refusal::None, {}, true, 0};
    }
    case 'C': {
      const auto parts = Split(data, ',');
      if (parts.size() != 2) return Refuse(Refusal::Syntax);
      const int number = ParsePlu(parts[0]);
      const auto price = ParseHundredths(parts[1]);
      if (number < 0 || !price || *price > kMaxAmountHundredths) return Refuse(Refusal::Syntax);
      // Affects later sales only; lines already on an open receipt keep the price and amount they
      // were sold at.
      const auto plu = plus.find(number);
      if (plu == plus.end()) return Refuse(Refusal::InvalidCmd);
      plu->second.price = *price;
      return {Refusal::None, {}, true, 0};
    }
    case 'D': {
      const int number = ParsePlu(data);
      if (number < 0) return Refuse(Refusal::Syntax);
      // An article with an entry in the day's sales must stay, so that ArticlesSold() can still
      // name it; a Z report clears these entries.
      if (!plus.contains(number) || state_.daySales.contains(number)) return Refuse(Refusal::InvalidCmd);
      plus.erase(number);
      return {Refusal::None, {}, true, 0};
    }
    case 'R': {
      const int number = ParsePlu(data);
      if (number < 0) return Refuse(Refusal::Syntax);
      const auto plu = plus.find(number);
      if (plu == plus.end()) return {Refusal::None, "F", false, 0};
      state_.pluCursor = number;
      return {Refusal::None, PluReply(number, plu->second), false, 0};
    }
    case 'F':
    case 'N': {
      if (!data.empty()) return Refuse(Refusal::Syntax);
      // 'F' starts at the lowest number and 'N' takes the first one above the cursor, even if the
      // article at the cursor has been deleted. With articles 1, 5 and 9, 'F' and three times 'N'
      // answer 1, 5, 9 and "F".
      const auto plu = sub == 'F' ? plus.begin() : plus.upper_bound(state_.pluCursor);
      if (plu == plus.end()) return {Refusal::None, "F", false, 0};
      state_.pluCursor = plu->first;
      return {Refusal::None, PluReply(plu->first, plu->second), false, 0};
    }
    default:
      return Refuse(Refusal::Syntax);
  }
}

// Journals quantity and amount per article since the last Z report, less cancelled lines and
// including an open receipt. It clears nothing, so it can be repeated.
FiscalPrinter::Outcome FiscalPrinter::ArticlesSold() {
  Json entry;
  entry["type"] = "report";
  entry["kind"] = "articles_sold";
  Json articles = Json::array();
  for (const auto& [number, sale] : state_.daySales) {
    Json a;
    a["plu"] = number;
    const auto plu = state_.plus.find(number);
    a["name"] = plu == state_.plus.end() ? std::string() : Cp1250ToUtf8(plu->second.name);
    a["qty"] = FormatThousandths(sale.quantity);
    a["amount"] = FormatHundredths(sale.amount);
    articles.push_back(std::move(a));
  }
  entry["articles"] = std::move(articles);
  journal_.Append(std::move(entry));
  return {Refusal::None, {}, false, static_cast<int>(state_.daySales.size()) + 4};
}

}  // namespace kalvento::sim
