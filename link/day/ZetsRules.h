// The small rules of the day close and the export files that need neither
// the database nor the printer: export file names, period bounds, the closing
// time's text, the figures of the Z report's reply, the fiscal module code of
// the device number and the receipt export's XML flag.
//
// Pure functions and plain values; thread-safe. Failures are LinkError with
// the operator's text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Clock.h"
#include "Currency.h"

namespace kalvento {

// The parts an export file name is made of.
//   terminalNo  TerminalNo of LINK.INI, exactly as read (T)
//   sequence    the number NextSeqOut handed out (S)
//   closingTime a closed day's "yyyy-mm-dd hh:nn:ss"; its date is D
//   longName    ExportLongName: the names of the day files end in "_" + D (L)
// Every name ends in ".xml": the exports are first written as data packets.
struct ExportNames {
  std::string terminalNo;
  std::int64_t sequence = 0;
  std::string closingTime;
  bool longName = false;

  // The day's date: the first ten characters of the closing time.
  std::string Date() const { return closingTime.substr(0, 10); }
  // "_" + D with long names, else empty.
  std::string LongPart() const { return longName ? "_" + Date() : std::string(); }

  // prefix + T + S + L: "ZA00317.xml", "ZA00317_2009-03-14.xml" (ZA, ZB, ZC).
  std::string Day(std::string_view prefix) const;
  // prefix + T + S, never a date: "XA00317.xml" (XA, XB, ZAS, ZBS).
  std::string Plain(std::string_view prefix) const;
  // "EX" + D + "_901_ZA_" + T + S and "ZZ" + D + "_901_ZZ_" + T + S.
  std::string MrsArticles() const;
  std::string MrsDay() const;
  // "CC" + T + "_" + S + L.
  std::string Cards() const;
};

// "ZR" + T + B + ".xml", B the receipt number.
std::string ReceiptExportName(const std::string& terminalNo, std::int64_t bonId);

// Throws LinkError unless `name` is a plain file name (no folder part, not
// "." or ".."): the parts of a name come from settings and from the
// database, and an export must never land outside the answer folder.
void CheckExportFileName(const std::string& name);

// The text interval of a period given as two DDMMYY dates: from "010309" and
// "310309" the bounds "2009-03-01" and "2009-03-310". Every closing time
// continues its date with a blank, which sorts before "0", so the interval
// holds every closing time from the first date through the last.
struct PeriodBounds {
  std::string lower;
  std::string upper;
};
// Throws LinkError when a date is not six digits.
PeriodBounds PeriodOf(std::string_view from, std::string_view to);

// The printer clock as a closing time "yyyy-mm-dd hh:nn:ss". The zero time
// (the clock could not be read) gives "1899-12-30 00:00:00", the zero
// date-time of the platform the shops' other programs come from.
std::string FormatClosingTime(const LocalTime& printerClock);

// The moment one second before `t` (across minutes, days, months and
// years); the zero time stays the zero time.
LocalTime SecondBefore(const LocalTime& t);

// The printer's reply to the Z report: field 0 the report's number, fields 1
// to 10 the day's figures, each a whole number of hundredths: field 1 the
// day's total, fields 2 to 10 the totals of tax groups 0 to 8.
struct ZReport {
  // Nullopt when field 0 is not a whole number: the figures still count,
  // only the check of the report numbers has nothing to go by.
  std::optional<std::int64_t> number;
  Currency total;
  std::array<Currency, 9> taxGroups{};

  // `field(k)` gives reply field k (empty when missing). Throws LinkError
  // naming the field when one of 1 to 10 is not a whole number.
  static ZReport FromReply(const std::function<std::string(int)>& field);
};

// The fiscal module code in the printer's device number: the whole number
// formed by its characters 3 to 8 ("DT554412" → 554412). Throws LinkError
// when they are not all digits (an unreadable device number is empty).
std::int64_t FiscalModuleCode(const std::string& deviceNumber);

// True when the fourth item of ExtraABCR is "D": a receipt export keeps its
// XML file beside the converted one. A setting of fewer than four items
// reads the missing fourth as "N".
bool ReceiptKeepsXml(const std::string& extraAbcr);

// The value of a text that is an optional "-" and decimal digits and nothing
// else; nullopt for any other text or a value beyond 64 bits.
std::optional<std::int64_t> WholeNumber(std::string_view text);

}  // namespace kalvento
