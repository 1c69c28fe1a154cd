/*
 * Builds export file names and turns texts from the operator, the settings and the printer into
 * checked values. Nothing here keeps state: each function works from its arguments or the fields
 * of its own struct. WholeNumber is the common number parser, used for the Z report's fields and
 * the fiscal module code, and IsoDateOf gives both bounds of a period.
 */
#include "ZetsRules.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "CommaText.h"
#include "LinkError.h"
#include "P00_util.h"

namespace kalvento {
namespace {

constexpr std::string_view kXml = ".xml";
// The shop code every MRS file carries.
constexpr std::string_view kMrsShop = "_901_";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "20" + YY + "-" + MM + "-" + DD of a DDMMYY date.
std::string IsoDateOf(std::string_view ddmmyy) {
  // Only the form is checked, not the calendar. "140309" is cut into 14, 03 and 09 and gives
  // "2009-03-14", which compares as text in date order.
  if (ddmmyy.size() != 6 || !AllDigits(ddmmyy)) {
    throw LinkError("Neispravan datum \"" + std::string(ddmmyy) + "\" (ocekuje se DDMMGG)");
  }
  return "20" + std::string(ddmmyy.substr(4, 2)) + "-" + std::string(ddmmyy.substr(2, 2)) + "-" +
         std::string(ddmmyy.substr(0, 2));
}

}  // namespace

std::string ExportNames::Day(std::string_view prefix) const {
  return std::string(prefix) + terminalNo + std::to_string(sequence) + LongPart() + std::string(kXml);
}

std::string ExportNames::Plain(std::string_view prefix) const {
  return std::string(prefix) + terminalNo + std::to_string(sequence) + std::string(kXml);
}

std::string ExportNames::MrsArticles() const {
  // The date is part of this name whatever longName says: terminal "003", sequence 17 and a day
  // closed on 2009-03-14 give "EX2009-03-14_901_ZA_00317.xml".
  return "EX" + Date() + std::string(kMrsShop) + "ZA_" + terminalNo + std::to_string(sequence) + std::string(kXml);
}

std::string ExportNames::MrsDay() const {
  return "ZZ" + Date() + std::string(kMrsShop) + "ZZ_" + terminalNo + std::to_string(sequence) + std::string(kXml);
}

std::string ExportNames::Cards() const {
  return "CC" + terminalNo + "_" + std::to_string(sequence) + LongPart() + std::string(kXml);
}

std::string ReceiptExportName(const std::string& terminalNo, std::int64_t bonId) {
  return "ZR" + terminalNo + std::to_string(bonId) + std::string(kXml);
}

void CheckExportFileName(const std::string& name) {
  // The explicit length 2 keeps the zero byte in the searched set; without it the view would end
  // before that byte and hold only the slash.
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
  if (!plain) throw LinkError("Neispravno ime izvoznog file-a: \"" + name + "\"");
}

PeriodBounds PeriodOf(std::string_view from, std::string_view to) {
  return PeriodBounds{IsoDateOf(from), IsoDateOf(to) + "0"};
}

std::string FormatClosingTime(const LocalTime& printerClock) { return FormatPrinterDateTime(printerClock); }

LocalTime SecondBefore(const LocalTime& t) {
  if (t.year == 0 || t.month < 1 || t.month > 12) return t;
  using namespace std::chrono;
  const sys_days date{year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)}};
  const sys_seconds moment = date + hours{t.hour} + minutes{t.minute} + seconds{t.second} - seconds{1};
  // Rounding down to whole days leaves a time of day from 0 up to 23:59:59, also after crossing
  // midnight: 2010-01-01 00:00:00 less one second gives the date 2009-12-31 and the clock
  // 23:59:59.
  const sys_days newDate = floor<days>(moment);
  const year_month_day ymd{newDate};
  const hh_mm_ss<seconds> clock{moment - newDate};
  LocalTime before = t;
  before.year = static_cast<int>(ymd.year());
  before.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  before.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  before.hour = static_cast<int>(clock.hours().count());
  before.minute = static_cast<int>(clock.minutes().count());
  before.second = static_cast<int>(clock.seconds().count());
  return before;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t number = 0;
  const char* const end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, number);
  // from_chars stops quietly at the first character it cannot use, so "12ab" would pass as 12
  // without the test that the end was reached.
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return number;
}

ZReport ZReport::FromReply(const std::function<std::string(int)>& field) {
  // Hundredths beyond this would not fit the fixed-point money type.
  constexpr std::int64_t kLargestHundredths = INT64_MAX / 100;
  auto money = [&field](int k) {
    const std::string text = field(k);
    const auto hundredths = WholeNumber(text);
    if (!hundredths || *hundredths > kLargestHundredths || *hundredths < -kLargestHundredths) {
      throw LinkError("Komanda 69 - Zatvaranje dana: polje " + std::to_string(k) + " odgovora \"" + text +
                      "\" nije iznos");
    }
    return Currency::FromHundredths(*hundredths);
  };
  ZReport report;
  // A negative or unreadable report number leaves `number` empty instead of throwing, unlike the
  // money fields below.
  if (const auto number = WholeNumber(field(0)); number && *number >= 0) report.number = number;
  report.total = money(1);
  // Group 0 comes from field 2 and group 8 from field 10, because field 1 holds the total.
  for (int group = 0; group < 9; ++group) report.taxGroups[static_cast<std::size_t>(group)] = money(group + 2);
  return report;
}

std::int64_t FiscalModuleCode(const std::string& deviceNumber) {
  // The length test comes first because substr throws std::out_of_range when its start lies beyond
  // the text, as with an empty device number.
  const std::string digits = deviceNumber.size() > 2 ? deviceNumber.substr(2, 6) : std::string();
  if (!AllDigits(digits)) {
    throw LinkError("Broj uredjaja \"" + deviceNumber + "\" ne sadrzi sifru fiskalnog modula");
  }
  // The result can be dereferenced unchecked: one to six digits have just been established, and
  // they always fit 64 bits.
  return *WholeNumber(digits);
}

bool ReceiptKeepsXml(const std::string& extraAbcr) {
  // With a limit of 4 the reader may return a fifth item, hence the test for at least four rather
  // than exactly four.
  const std::vector<std::string> items = ReadCommaText(extraAbcr, 4);
  return items.size() >= 4 && items[3] == "D";
}

}  // namespace kalvento
