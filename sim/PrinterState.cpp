#include "PrinterState.h"

#include "Cp1250.h"
#include "Money.h"

namespace kalvento::sim {
namespace {

Json Text(const std::string& bytes) { return Json(Cp1250ToUtf8(bytes)); }
std::string Bytes(const Json& json) { return Utf8ToCp1250(json.AsString()); }
Json Money(std::int64_t hundredths) { return Json(FormatHundredths(hundredths)); }

std::int64_t ReadMoney(const Json& json) {
  const auto value = ParseHundredths(json.AsString(), true);
  if (!value) throw JsonError("state: bad amount \"" + json.AsString() + "\"");
  return *value;
}
std::int64_t ReadQuantity(const Json& json) {
  const auto value = ParseThousandths(json.AsString());
  if (!value) throw JsonError("state: bad quantity \"" + json.AsString() + "\"");
  return *value;
}

Json LineToJson(const SaleLine& line) {
  Json j;
  j.Add("plu", line.plu);
  j.Add("name", Text(line.name));
  j.Add("group", line.group);
  j.Add("qty", FormatThousandths(line.quantity));
  j.Add("price", Money(line.price));
  j.Add("amount", Money(line.amount));
  j.Add("cancelled", line.cancelled);
  return j;
}

SaleLine LineFromJson(const Json& j) {
  SaleLine line;
  line.plu = static_cast<int>(j.At("plu").AsInt());
  line.name = Bytes(j.At("name"));
  line.group = static_cast<int>(j.At("group").AsInt());
  line.quantity = ReadQuantity(j.At("qty"));
  line.price = ReadMoney(j.At("price"));
  line.amount = ReadMoney(j.At("amount"));
  line.cancelled = j.At("cancelled").AsBool();
  return line;
}

Json PaymentToJson(const Payment& p) {
  Json j;
  j.Add("kind", std::string(1, p.kind));
  j.Add("amount", Money(p.amount));
  return j;
}

}  // namespace

int TaxGroupOfLetter(std::uint8_t letter) {
  for (int g = 0; g < kTaxGroupCount; ++g)
    if (kTaxLetters[static_cast<std::size_t>(g)] == letter) return g;
  return -1;
}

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
  j.Add("receipt_no", r.receiptNo);
  j.Add("fiscal_no", r.fiscalNo);
  Json lines{JsonArray{}};
  for (const SaleLine& line : r.lines) lines.Push(LineToJson(line));
  j.Add("lines", std::move(lines));
  Json payments{JsonArray{}};
  for (const Payment& p : r.payments) payments.Push(PaymentToJson(p));
  j.Add("payments", std::move(payments));
  j.Add("total", Money(r.Total()));
  j.Add("paid", Money(r.Paid()));
  return j;
}

Json StateToJson(const PrinterState& s) {
  Json j;
  Json plus{JsonArray{}};
  for (const auto& [number, plu] : s.plus) {
    Json p;
    p.Add("plu", number);
    p.Add("group", plu.group);
    p.Add("price", Money(plu.price));
    p.Add("name", Text(plu.name));
    plus.Push(std::move(p));
  }
  j.Add("plus", std::move(plus));
  j.Add("plu_cursor", s.pluCursor);
  Json daySales{JsonArray{}};
  for (const auto& [number, sale] : s.daySales) {
    Json d;
    d.Add("plu", number);
    d.Add("qty", FormatThousandths(sale.quantity));
    d.Add("amount", Money(sale.amount));
    daySales.Push(std::move(d));
  }
  j.Add("day_sales", std::move(daySales));

  j.Add("tax_flags", s.taxFlags);
  Json rates{JsonArray{}};
  for (const int r : s.taxRates) rates.Push(r);
  j.Add("tax_rates", std::move(rates));

  Json totals{JsonArray{}};
  for (const std::int64_t t : s.dayTotals) totals.Push(Money(t));
  j.Add("day_totals", std::move(totals));
  j.Add("day_receipts", s.dayReceipts);
  j.Add("cash", Money(s.cash));
  j.Add("cash_in", Money(s.cashIn));
  j.Add("cash_out", Money(s.cashOut));

  j.Add("receipt_counter", s.receiptCounter);
  j.Add("fiscal_counter", s.fiscalCounter);
  j.Add("z_report_counter", s.zReportCounter);

  Json header{JsonArray{}};
  for (const std::string& line : s.headerLines) header.Push(Text(line));
  j.Add("header_lines", std::move(header));
  j.Add("cashier", Text(s.cashierName));
  j.Add("fiscal_receipt", s.fiscal ? FiscalReceiptToJson(*s.fiscal) : Json());
  if (s.nonFiscal) {
    Json nf;
    nf.Add("receipt_no", s.nonFiscal->receiptNo);
    Json lines{JsonArray{}};
    for (const std::string& line : s.nonFiscal->lines) lines.Push(Text(line));
    nf.Add("lines", std::move(lines));
    j.Add("nonfiscal_receipt", std::move(nf));
  } else {
    j.Add("nonfiscal_receipt", Json());
  }
  Json last;
  last.Add("items", s.last.items);
  last.Add("amount", Money(s.last.amount));
  last.Add("paid", Money(s.last.paid));
  j.Add("last_receipt", std::move(last));

  Json display;
  display.Add("upper", Text(s.displayUpper));
  display.Add("lower", Text(s.displayLower));
  j.Add("display", std::move(display));

  j.Add("clock_offset_seconds", s.clockOffsetSeconds);
  j.Add("clock_set", s.clockSet);
  j.Add("fiscalised", s.fiscalised);
  j.Add("firmware", s.firmware);
  j.Add("switches", s.switches);
  j.Add("country", s.country);
  j.Add("device_no", s.deviceNo);
  j.Add("module_no", s.moduleNo);
  j.Add("tax_number", s.taxNumber);
  j.Add("operator_password", s.operatorPassword);

  Json conditions;
  conditions.Add("paper_out", s.conditions.paperOut);
  conditions.Add("journal_out", s.conditions.journalOut);
  conditions.Add("display_unplugged", s.conditions.displayUnplugged);
  j.Add("conditions", std::move(conditions));
  return j;
}

PrinterState StateFromJson(const Json& j) {
  PrinterState s;
  for (const Json& p : j.At("plus").AsArray()) {
    Plu plu;
    plu.group = static_cast<int>(p.At("group").AsInt());
    plu.price = ReadMoney(p.At("price"));
    plu.name = Bytes(p.At("name"));
    s.plus[static_cast<int>(p.At("plu").AsInt())] = std::move(plu);
  }
  s.pluCursor = static_cast<int>(j.IntOr("plu_cursor", 0));
  if (const Json* daySales = j.Find("day_sales")) {
    for (const Json& d : daySales->AsArray())
      s.daySales[static_cast<int>(d.At("plu").AsInt())] = {ReadQuantity(d.At("qty")), ReadMoney(d.At("amount"))};
  }

  s.taxFlags = j.At("tax_flags").AsString();
  if (s.taxFlags.size() != kTaxGroupCount) throw JsonError("state: tax_flags must have nine characters");
  const JsonArray& rates = j.At("tax_rates").AsArray();
  const JsonArray& totals = j.At("day_totals").AsArray();
  if (rates.size() != kTaxGroupCount || totals.size() != kTaxGroupCount)
    throw JsonError("state: nine tax rates and day totals expected");
  for (std::size_t g = 0; g < kTaxGroupCount; ++g) {
    s.taxRates[g] = static_cast<int>(rates[g].AsInt());
    s.dayTotals[g] = ReadMoney(totals[g]);
  }
  s.dayReceipts = j.At("day_receipts").AsInt();
  s.cash = ReadMoney(j.At("cash"));
  s.cashIn = ReadMoney(j.At("cash_in"));
  s.cashOut = ReadMoney(j.At("cash_out"));

  s.receiptCounter = j.At("receipt_counter").AsInt();
  s.fiscalCounter = j.At("fiscal_counter").AsInt();
  s.zReportCounter = j.At("z_report_counter").AsInt();

  const JsonArray& header = j.At("header_lines").AsArray();
  for (std::size_t i = 0; i < header.size() && i < s.headerLines.size(); ++i) s.headerLines[i] = Bytes(header[i]);
  s.cashierName = Bytes(j.At("cashier"));

  const Json& fiscal = j.At("fiscal_receipt");
  if (!fiscal.IsNull()) {
    FiscalReceipt r;
    r.receiptNo = fiscal.At("receipt_no").AsInt();
    r.fiscalNo = fiscal.At("fiscal_no").AsInt();
    for (const Json& line : fiscal.At("lines").AsArray()) r.lines.push_back(LineFromJson(line));
    for (const Json& p : fiscal.At("payments").AsArray()) {
      const std::string& kind = p.At("kind").AsString();
      if (kind.size() != 1) throw JsonError("state: bad payment kind");
      r.payments.push_back({kind[0], ReadMoney(p.At("amount"))});
    }
    s.fiscal = std::move(r);
  }
  const Json& nonFiscal = j.At("nonfiscal_receipt");
  if (!nonFiscal.IsNull()) {
    NonFiscalReceipt r;
    r.receiptNo = nonFiscal.At("receipt_no").AsInt();
    for (const Json& line : nonFiscal.At("lines").AsArray()) r.lines.push_back(Bytes(line));
    s.nonFiscal = std::move(r);
  }
  const Json& last = j.At("last_receipt");
  s.last = {last.At("items").AsInt(), ReadMoney(last.At("amount")), ReadMoney(last.At("paid"))};

  if (const Json* display = j.Find("display")) {
    s.displayUpper = Bytes(display->At("upper"));
    s.displayLower = Bytes(display->At("lower"));
  }

  s.clockOffsetSeconds = j.IntOr("clock_offset_seconds", 0);
  s.clockSet = j.BoolOr("clock_set", true);
  s.fiscalised = j.BoolOr("fiscalised", true);
  s.firmware = j.StringOr("firmware", s.firmware);
  s.switches = j.StringOr("switches", s.switches);
  s.country = j.StringOr("country", s.country);
  s.deviceNo = j.StringOr("device_no", s.deviceNo);
  s.moduleNo = j.StringOr("module_no", s.moduleNo);
  s.taxNumber = j.StringOr("tax_number", s.taxNumber);
  s.operatorPassword = j.StringOr("operator_password", s.operatorPassword);
  return s;
}

}  // namespace kalvento::sim
