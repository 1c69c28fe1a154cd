// PrinterState: everything the simulated FP-550 remembers, and its JSON form.
//
// The memory part (articles, tax settings, day totals, counters, header lines,
// an open receipt, configuration) is what a real printer keeps through a power
// cut; the simulator writes it to its state file after every change. The
// conditions (paper, customer display) are the printer's surroundings: they
// appear in the state dump but are not restored from a state file.
//
// Texts are kept as the bytes the host sent (Windows-1250); the JSON form
// carries them as UTF-8, exactly convertible back. Money in hundredths,
// quantities in thousandths.
// A plain value; not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "JsonText.h"

namespace kalvento::sim {

inline constexpr int kTaxGroupCount = 9;
inline constexpr int kPluCapacity = 3000;
inline constexpr std::size_t kPluNameLength = 32;
inline constexpr int kHeaderLineCount = 10;

// The one-byte letters (Windows-1251 Cyrillic) of tax groups 0..8.
inline constexpr std::array<std::uint8_t, kTaxGroupCount> kTaxLetters = {0xC0, 0xC3, 0xC4, 0x80, 0xC5,
                                                                         0xC6, 0xC8, 0xA3, 0xCA};
// The group of a letter byte, or -1.
int TaxGroupOfLetter(std::uint8_t letter);

struct Plu {
  int group = 0;
  std::int64_t price = 0;  // hundredths
  std::string name;        // printer bytes
};

struct SaleLine {
  int plu = 0;
  std::string name;
  int group = 0;
  std::int64_t quantity = 0;  // thousandths
  std::int64_t price = 0;
  std::int64_t amount = 0;
  bool cancelled = false;
};

struct Payment {
  char kind = 'P';
  std::int64_t amount = 0;
};

struct FiscalReceipt {
  std::int64_t receiptNo = 0;
  std::int64_t fiscalNo = 0;
  std::vector<SaleLine> lines;
  std::vector<Payment> payments;

  // Sum of the lines not cancelled.
  std::int64_t Total() const;
  std::int64_t Paid() const;
};

struct NonFiscalReceipt {
  std::int64_t receiptNo = 0;
  std::vector<std::string> lines;
};

// What command 76 reports while no receipt is open: the last closed receipt,
// or zeros after a Z report.
struct LastReceipt {
  std::int64_t items = 0;
  std::int64_t amount = 0;
  std::int64_t paid = 0;
};

// Sales of one article since the last Z report.
struct DaySale {
  std::int64_t quantity = 0;
  std::int64_t amount = 0;
};

struct Conditions {
  bool paperOut = false;
  bool journalOut = false;
  bool displayUnplugged = false;
};

struct PrinterState {
  // Articles.
  std::map<int, Plu> plus;
  int pluCursor = 0;  // PLU last returned by 107 F, N or R
  std::map<int, DaySale> daySales;

  // Tax settings: nine '0'/'1' flags and whole percent rates.
  std::string taxFlags = "100000000";
  std::array<int, kTaxGroupCount> taxRates{};

  // The day since the last Z report.
  std::array<std::int64_t, kTaxGroupCount> dayTotals{};
  std::int64_t dayReceipts = 0;
  std::int64_t cash = 0;
  std::int64_t cashIn = 0;
  std::int64_t cashOut = 0;

  // Counters that never go back.
  std::int64_t receiptCounter = 0;  // every receipt, fiscal or not
  std::int64_t fiscalCounter = 0;   // fiscal receipts
  std::int64_t zReportCounter = 0;

  std::array<std::string, kHeaderLineCount> headerLines;
  std::string cashierName;
  std::optional<FiscalReceipt> fiscal;
  std::optional<NonFiscalReceipt> nonFiscal;
  LastReceipt last;

  std::string displayUpper;
  std::string displayLower;

  // Configuration.
  std::int64_t clockOffsetSeconds = 0;
  bool clockSet = true;
  bool fiscalised = true;
  std::string firmware = "2.00SR 21MAY08 1330,AC2A";
  std::string switches = "00000000";
  std::string country = "0";
  std::string deviceNo = "DT554412";
  std::string moduleNo = "55441234";
  std::string taxNumber = "100200300";
  std::string operatorPassword = "4719";

  Conditions conditions;

  bool TaxGroupActive(int group) const {
    return group >= 0 && group < kTaxGroupCount && taxFlags[static_cast<std::size_t>(group)] == '1';
  }
  bool AnyReceiptOpen() const { return fiscal.has_value() || nonFiscal.has_value(); }
};

// A fiscal receipt as JSON: numbers, lines (plu, name, group, qty, price,
// amount, cancelled), payments (kind, amount), total and paid.
Json FiscalReceiptToJson(const FiscalReceipt& receipt);

// The whole state as JSON (texts in UTF-8, money as "12.50" texts).
Json StateToJson(const PrinterState& state);
// The memory part of a state read back from StateToJson's form; conditions
// stay at their defaults. Throws JsonError for a form it cannot read.
PrinterState StateFromJson(const Json& json);

}  // namespace kalvento::sim
