/*
 * Converts the printer's memory to JSON and back, and adds up a receipt's lines and payments.
 * StateToJson and StateFromJson share their keys, so a key changed in one must change in the
 * other. In the JSON, amounts and quantities are decimal texts and names are UTF-8, while in
 * memory they are whole numbers and Cp1250 bytes; small helpers do each conversion. On reading,
 * the helpers fetch a member, check its kind and throw a JsonError naming the key.
 */
#include "PrinterState.h"

#include <string_view>

#include "Cp1250.h"
#include "Money.h"

namespace kalvento::sim {
namespace {

[[noreturn]] void Damaged(std::string_view key, const std::string& what) {
  throw JsonError("state: \"" + std::string(key) + "\": " + what);
}

// A member of a state object; absence and a value of another kind are
// reported with the member's name.
const Json& Member(const Json& object, std::string_view key) {
  // end() stands in when the value is no object, so that case is reported as a missing member
  // instead of raising the library's own error.
  const auto found = object.is_object() ? object.find(key) : object.end();
  if (found == object.end()) Damaged(key, "missing");
  return *found;
}
std::int64_t Whole(const Json& object, std::string_view key) {
  const Json& value = Member(object, key);
  // Checked here although WholeNumber checks too, because its message does not name the key.
  if (!value.is_number_integer()) Damaged(key, "a whole number expected");
  return WholeNumber(value);
}
bool Boolean(const Json& object, std::string_view key) {
  const Json& value = Member(object, key);
  if (!value.is_boolean()) Damaged(key, "true or false expected");
  return value.get<bool>();
}
// Takes the value itself, so an element of an array can be checked under the array's key. The
// reference points into the document and lives only as long as it does.
const std::string& StringValue(const Json& value, std::string_view key) {
  if (!value.is_string()) Damaged(key, "a text expected");
  return value.get_ref<const std::string&>();
}
const std::string& String(const Json& object, std::string_view key) { return StringValue(Member(object, key), key); }
const Json& Array(const Json& object, std::string_view key) {
  const Json& value = Member(object, key);
  if (!value.is_array()) Damaged(key, "an array expected");
  return value;
}
// null means that no such receipt is open, but the member must be there: absence is still an
// error.
const Json& ObjectOrNull(const Json& object, std::string_view key) {
  const Json& value = Member(object, key);
  if (!value.is_object() && !value.is_null()) Damaged(key, "an object or null expected");
  return value;
}
// Members that earlier versions did not write take their defaults.
std::int64_t WholeOr(const Json& object, std::string_view key, std::int64_t fallback) {
  // Only absence gives the fallback; a member of the wrong kind still throws. BooleanOr and
  // StringOr do the same.
  return object.contains(key) ? Whole(object, key) : fallback;
}
bool BooleanOr(const Json& object, std::string_view key, bool fallback) {
  return object.contains(key) ? Boolean(object, key) : fallback;
}
std::string StringOr(const Json& object, std::string_view key, std::string fallback) {
  return object.contains(key) ? String(object, key) : fallback;
}

// The printer's texts are Cp1250 bytes and JSON strings must be UTF-8, so texts go out through
// Text and come back through BytesValue or Bytes.
Json Text(const std::string& bytes) { return Cp1250ToUtf8(bytes); }
std::string BytesValue(const Json& value, std::string_view key) { return Utf8ToCp1250(StringValue(value, key)); }
std::string Bytes(const Json& object, std::string_view key) { return BytesValue(Member(object, key), key); }
Json Money(std::int64_t hundredths) { return FormatHundredths(hundredths); }

std::int64_t MoneyValue(const Json& value, std::string_view key) {
  // The sign is allowed, so "-3.00" reads as -300; ReadQuantity goes through ParseThousandths,
  // which refuses one.
  const auto amount = ParseHundredths(StringValue(value, key), true);
  if (!amount) Damaged(key, "bad amount \"" + value.get<std::string>() + "\"");
  return *amount;
}
std::int64_t ReadMoney(const Json& object, std::string_view key) { return MoneyValue(Member(object, key), key); }
std::int64_t ReadQuantity(const Json& object, std::string_view key) {
  const std::string& text = String(object, key);
  const auto quantity = ParseThousandths(text);
  if (!quantity) Damaged(key, "bad quantity \"" + text + "\"");
  return *quantity;
}

// amount is written beside price and quantity, and LineFromJson takes it as stored without
// computing it again.
Json LineToJson(const SaleLine& line) {
  Json j;
  j["plu"] = line.plu;
  j["name"] = Text(line.name);
  j["group"] = line.group;
  j["qty"] = FormatThousandths(line.quantity);
  j["price"] = Money(line.price);
  j["amount"] = Money(line.amount);
  j["cancelled"] = line.cancelled;
  return j;
}

SaleLine LineFromJson(const Json& j) {
  SaleLine line;
  line.plu = static_cast<int>(Whole(j, "plu"));
  line.name = Bytes(j, "name");
  line.group = static_cast<int>(Whole(j, "group"));
  line.quantity = ReadQuantity(j, "qty");
  line.price = ReadMoney(j, "price");
  line.amount = ReadMoney(j, "amount");
  line.cancelled = Boolean(j, "cancelled");
  return line;
}

Json PaymentToJson(const Payment& p) {
  Json j;
  // A bare char would be stored as a number; StateFromJson expects a text of exactly one
  // character.
  j["kind"] = std::string(1, p.kind);
  j["amount"] = Money(p.amount);
  return j;
}

}  // namespace

// Gives the letter's position in kTaxLetters, counted from 0, or -1 for a letter that is not
// there, which a caller must rule out before using it as an index.
int TaxGroupOfLetter(std::uint8_t letter) {
  for (int g = 0; g < kTaxGroupCount; ++g)
    if (kTaxLetters[static_cast<std::size_t>(g)] == letter) return g;
  return -1;
}

// Cancelled lines stay in the receipt and are skipped here: 5.00, a cancelled 2.00 and 1.50 give
// 650. No lines give 0.
std::int64_t FiscalReceipt::Total() const {
  std::int64_t total = 0;
  for (const SaleLine& line : lines)
    if (!line.cancelled) total += line.amount;
  return total;
}

std::int64_t FiscalReceipt::Paid() const {
  std::int64_t paid = 0;
  for (const Payment& p : payments) paid += p.amount;
  return paid;
}

Json FiscalReceiptToJson(const FiscalReceipt& r) {
  Json j;
  j["receipt_no"] = r.receiptNo;
  j["fiscal_no"] = r.fiscalNo;
  // Json::array() and not Json(): an empty list must be written as [], since Array would refuse a
  // null on reading.
  Json lines = Json::array();
  for (const SaleLine& line : r.lines) lines.push_back(LineToJson(line));
  j["lines"] = std::move(lines);
  Json payments = Json::array();
  for (const Payment& p : r.payments) payments.push_back(PaymentToJson(p));
  j["payments"] = std::move(payments);
  // Both sums are derived. StateFromJson does not read them; Total and Paid work them out again
  // from the restored lists.
  j["total"] = Money(r.Total());
  j["paid"] = Money(r.Paid());
  return j;
}

Json StateToJson(const PrinterState& s) {
  Json j;
  Json plus = Json::array();
  for (const auto& [number, plu] : s.plus) {
    Json p;
    p["plu"] = number;
    p["group"] = plu.group;
    p["price"] = Money(plu.price);
    p["name"] = Text(plu.name);
    plus.push_back(std::move(p));
  }
  j["plus"] = std::move(plus);
  j["plu_cursor"] = s.pluCursor;
  Json daySales = Json::array();
  for (const auto& [number, sale] : s.daySales) {
    Json d;
    d["plu"] = number;
    d["qty"] = FormatThousandths(sale.quantity);
    d["amount"] = Money(sale.amount);
    daySales.push_back(std::move(d));
  }
  j["day_sales"] = std::move(daySales);

  j["tax_flags"] = s.taxFlags;
  Json rates = Json::array();
  // The position in the array is the tax group, here and in day_totals.
  for (const int r : s.taxRates) rates.push_back(r);
  j["tax_rates"] = std::move(rates);

  Json totals = Json::array();
  for (const std::int64_t t : s.dayTotals) totals.push_back(Money(t));
  j["day_totals"] = std::move(totals);
  j["day_receipts"] = s.dayReceipts;
  j["cash"] = Money(s.cash);
  j["cash_in"] = Money(s.cashIn);
  j["cash_out"] = Money(s.cashOut);

  j["receipt_counter"] = s.receiptCounter;
  j["fiscal_counter"] = s.fiscalCounter;
  j["z_report_counter"] = s.zReportCounter;

  Json header = Json::array();
  for (const std::string& line : s.headerLines) header.push_back(Text(line));
  j["header_lines"] = std::move(header);
  j["cashier"] = Text(s.cashierName);
  j["fiscal_receipt"] = s.fiscal ? FiscalReceiptToJson(*s.fiscal) : Json();
  // A receipt that is not open is written as null and not left out, because ObjectOrNull demands
  // the member.
  if (s.nonFiscal) {
    Json nf;
    nf["receipt_no"] = s.nonFiscal->receiptNo;
    Json lines = Json::array();
    for (const std::string& line : s.nonFiscal->lines) lines.push_back(Text(line));
    nf["lines"] = std::move(lines);
    j["nonfiscal_receipt"] = std::move(nf);
  } else {
    j["nonfiscal_receipt"] = Json();
  }
  Json last;
  last["items"] = s.last.items;
  last["amount"] = Money(s.last.amount);
  last["paid"] = Money(s.last.paid);
  j["last_receipt"] = std::move(last);

  Json display;
  display["upper"] = Text(s.displayUpper);
  display["lower"] = Text(s.displayLower);
  j["display"] = std::move(display);

  j["clock_offset_seconds"] = s.clockOffsetSeconds;
  j["clock_set"] = s.clockSet;
  j["fiscalised"] = s.fiscalised;
  j["firmware"] = s.firmware;
  j["switches"] = s.switches;
  j["country"] = s.country;
  j["device_no"] = s.deviceNo;
  j["module_no"] = s.moduleNo;
  j["tax_number"] = s.taxNumber;
  j["operator_password"] = s.operatorPassword;

  // StateFromJson does not read conditions, so a loaded state has them as in a new PrinterState.
  Json conditions;
  conditions["paper_out"] = s.conditions.paperOut;
  conditions["journal_out"] = s.conditions.journalOut;
  conditions["display_unplugged"] = s.conditions.displayUnplugged;
  j["conditions"] = std::move(conditions);
  return j;
}

// Fills a new state and returns it only at the end, so a throw on the way hands the caller nothing
// half-read. Members behind contains or an Or helper may be absent; the rest are required.
PrinterState StateFromJson(const Json& j) {
  if (!j.is_object()) throw JsonError("state: an object expected");
  PrinterState s;
  for (const Json& p : Array(j, "plus")) {
    Plu plu;
    plu.group = static_cast<int>(Whole(p, "group"));
    plu.price = ReadMoney(p, "price");
    plu.name = Bytes(p, "name");
    // A number listed twice keeps its last entry.
    s.plus[static_cast<int>(Whole(p, "plu"))] = std::move(plu);
  }
  s.pluCursor = static_cast<int>(WholeOr(j, "plu_cursor", 0));
  if (j.contains("day_sales")) {
    for (const Json& d : Array(j, "day_sales"))
      s.daySales[static_cast<int>(Whole(d, "plu"))] = {ReadQuantity(d, "qty"), ReadMoney(d, "amount")};
  }

  s.taxFlags = String(j, "tax_flags");
  if (s.taxFlags.size() != kTaxGroupCount) throw JsonError("state: tax_flags must have nine characters");
  const Json& rates = Array(j, "tax_rates");
  const Json& totals = Array(j, "day_totals");
  // Must come before the loop, which indexes both arrays by g: reading past the end of a const
  // Json array is undefined.
  if (rates.size() != kTaxGroupCount || totals.size() != kTaxGroupCount)
    throw JsonError("state: nine tax rates and day totals expected");
  for (std::size_t g = 0; g < kTaxGroupCount; ++g) {
    // An element has no key of its own, so the error names the array.
    if (!rates[g].is_number_integer()) Damaged("tax_rates", "whole numbers expected");
    s.taxRates[g] = static_cast<int>(WholeNumber(rates[g]));
    s.dayTotals[g] = MoneyValue(totals[g], "day_totals");
  }
  s.dayReceipts = Whole(j, "day_receipts");
  s.cash = ReadMoney(j, "cash");
  s.cashIn = ReadMoney(j, "cash_in");
  s.cashOut = ReadMoney(j, "cash_out");

  s.receiptCounter = Whole(j, "receipt_counter");
  s.fiscalCounter = Whole(j, "fiscal_counter");
  s.zReportCounter = Whole(j, "z_report_counter");

  const Json& header = Array(j, "header_lines");
  // Stops at the shorter of the two: missing lines keep their defaults and extra ones are ignored.
  for (std::size_t i = 0; i < header.size() && i < s.headerLines.size(); ++i)
    s.headerLines[i] = BytesValue(header[i], "header_lines");
  s.cashierName = Bytes(j, "cashier");

  const Json& fiscal = ObjectOrNull(j, "fiscal_receipt");
  if (!fiscal.is_null()) {
    FiscalReceipt r;
    r.receiptNo = Whole(fiscal, "receipt_no");
    r.fiscalNo = Whole(fiscal, "fiscal_no");
    for (const Json& line : Array(fiscal, "lines")) r.lines.push_back(LineFromJson(line));
    for (const Json& p : Array(fiscal, "payments")) {
      const std::string& kind = String(p, "kind");
      if (kind.size() != 1) throw JsonError("state: bad payment kind");
      r.payments.push_back({kind[0], ReadMoney(p, "amount")});
    }
    s.fiscal = std::move(r);
  }
  const Json& nonFiscal = ObjectOrNull(j, "nonfiscal_receipt");
  if (!nonFiscal.is_null()) {
    NonFiscalReceipt r;
    r.receiptNo = Whole(nonFiscal, "receipt_no");
    for (const Json& line : Array(nonFiscal, "lines")) r.lines.push_back(BytesValue(line, "lines"));
    s.nonFiscal = std::move(r);
  }
  const Json& last = Member(j, "last_receipt");
  // The braces fill the fields by position, so this order must match the declaration.
  s.last = {Whole(last, "items"), ReadMoney(last, "amount"), ReadMoney(last, "paid")};

  if (j.contains("display")) {
    const Json& display = Member(j, "display");
    s.displayUpper = Bytes(display, "upper");
    s.displayLower = Bytes(display, "lower");
  }

  s.clockOffsetSeconds = WholeOr(j, "clock_offset_seconds", 0);
  // Without these two members the clock counts as set and the printer as fiscalised.
  s.clockSet = BooleanOr(j, "clock_set", true);
  s.fiscalised = BooleanOr(j, "fiscalised", true);
  // Passing the field itself as the fallback keeps the value a new PrinterState starts with.
  s.firmware = StringOr(j, "firmware", s.firmware);
  s.switches = StringOr(j, "switches", s.switches);
  s.country = StringOr(j, "country", s.country);
  s.deviceNo = StringOr(j, "device_no", s.deviceNo);
  s.moduleNo = StringOr(j, "module_no", s.moduleNo);
  s.taxNumber = StringOr(j, "tax_number", s.taxNumber);
  s.operatorPassword = StringOr(j, "operator_password", s.operatorPassword);
  return s;
}

}  // namespace kalvento::sim
