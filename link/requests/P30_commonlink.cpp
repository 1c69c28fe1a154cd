#include "P30_commonlink.h"

#include "ArticleInFlight.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "LinkContext.h"
#include "LinkError.h"
#include "P00_util.h"

namespace kalvento {
namespace {

constexpr int kMsgDatabaseVersion = 5;
constexpr int kMsgDayNotClosed = 50;
constexpr int kMsgNoTaxGroup = 51;
constexpr int kMsgArticlesRemain = 52;
constexpr int kMsgNoConditionsForTaxChange = 58;
constexpr int kMsgTaxChangeFailed = 59;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Milliseconds since 1970 of a local moment; a moment without a month (the
// printer's clock that could not be read) is the zero date-time.
long long Milliseconds(const LocalTime& t) {
  const bool zero = t.month < 1 || t.month > 12;
  const long long days = zero ? DaysFromCivil(1899, 12, 30) : DaysFromCivil(t.year, t.month, t.day);
  const long long seconds = days * 86400 + (zero ? 0 : t.hour * 3600LL + t.minute * 60LL + t.second);
  return seconds * 1000 + (zero ? 0 : t.millisecond);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TFormCommonLink::TFormCommonLink(const Parts& parts)
    : fp_(parts.fp),
      connection_(parts.connection),
      important_(parts.important),
      messages_(parts.messages),
      settings_(parts.settings),
      linkLog_(parts.linkLog),
      terminate_(parts.terminate),
      clock_(parts.clock),
      zets_(parts.zets) {}

TFormCommonLink::TFormCommonLink(LinkContext& context, TFormConnection& connection, TFormZets& zets)
    : TFormCommonLink(Parts{context.FP(), connection, context.Important(), context.Messages(), context.Ini(),
                            context.LinkLog(), context.Terminate(), context.Time(), zets}) {}

void TFormCommonLink::ThrowMsg(int n) const { throw LinkError(messages_.GetMsg(n)); }

FPCommand00& TFormCommonLink::Raw(int command, const std::string& data) {
  return fp_.CommandRecord.Execute(command, data);
}

void TFormCommonLink::CheckDbVersion() {
  SqlQuery query(connection_);
  const auto row = query.SelectFirst("select vle_value from vle where vle_key = ?", {"DB_Version"});
  // A missing value reads as 0, like a missing row: the database is not ours.
  const std::string value = row ? Trimmed(row->Text(0)) : std::string();
  int version = 0;
  if (!value.empty()) {
    const auto number = TextToInt(value);
    if (!number) throw LinkError("'" + value + "' nije ispravan ceo broj");
    version = *number;
  }
  if (version != kDatabaseVersion) {
    important_.ShowMsg(kMsgDatabaseVersion);
    terminate_.Request();
    throw LinkError("");
  }
  if (!WriteVersions(settings_.ApplDir(), "LINK", kProgramVersion, value)) {
    linkLog_.Write("Version.ini nije upisan u " + settings_.ApplDir());
  }
}

void TFormCommonLink::CheckFiscalized(bool showMessage) {
  if (!fp_.IsFiscalized()) {
    if (showMessage) important_.ShowMsg(ImportantMessages::kNotFiscalised);
    fiscalisedMutex_.reset();
    return;
  }
  if (fiscalisedMutex_) return;
  try {
    // Held by another program or not: the object is kept, as a handle would be.
    fiscalisedMutex_.emplace(kFiscalisedMutexName);
  } catch (const NamedMutexError& failure) {
    // Other programs then see an unfiscalised printer; the link itself works on.
    linkLog_.Write(std::string(kFiscalisedMutexName) + ": " + failure.what());
  }
}

void TFormCommonLink::ProbeDatabase() {
  SqlQuery query(connection_);
  query.SelectFirst("select count(*) from curr_abc");
}

long long TFormCommonLink::MinutesBetween(const LocalTime& a, const LocalTime& b) {
  return std::llabs(Milliseconds(a) - Milliseconds(b)) / 60000;
}

void TFormCommonLink::CheckTimeDifference() {
  const LocalTime pc = clock_.Now();
  const LocalTime printer = fp_.GetDateTime();
  if (settings_.TimeAlert() < MinutesBetween(pc, printer)) important_.ShowMsg(ImportantMessages::kTimeDifference);
}

int TFormCommonLink::ExpectedArticleCount() {
  SqlQuery query(connection_);
  const auto row = query.SelectFirst("select count(*) from arts");
  int count = row ? static_cast<int>(row->Int(0)) : 0;
  if (Raw(107, "R1").ReplyField(0) == "P") ++count;
  return count;
}

void TFormCommonLink::ClearArticleTable() {
  try {
    SqlQuery query(connection_);
    query.Exec("delete from arts");
  } catch (const LinkError&) {
    throw LinkError("Exc-105 delete arts");
  }
}

void TFormCommonLink::SyncArticles() {
  // An article change the link itself was making when it stopped explains a
  // disagreement by one: arts is settled from the printer first.
  SettleArticleInFlight(connection_, [this](int plu) -> std::optional<bool> {
    const FPCommand00& read = Raw(107, "R" + std::to_string(plu));
    if (read.Error != 0) return std::nullopt;
    return read.ReplyField(0) == "P";
  });
  int expected = ExpectedArticleCount();
  int printer = fp_.GetArticleCount();
  if (expected == printer) return;
  if (printer == 0) {
    // The printer's memory was wiped (a service reset): arts follows it.
    ClearArticleTable();
    return;
  }
  important_.ShowText("Narusena sinhronizacija podataka!\n\nU stampacu: " + std::to_string(printer) +
                      "\nU bazi: " + std::to_string(expected) +
                      "\n\nProgram ce zatvoriti dan i sinhronizovati podatke!\n\n"
                      "Sacekajte poruku o uspesnoj ili neuspesnoj sinhronizaciji!");
  zets_.CloseZet();
  DeleteAllArticles();
  ClearArticleTable();
  expected = ExpectedArticleCount();
  printer = fp_.GetArticleCount();
  if (expected != printer) {
    throw LinkError("Sinhronizacija podataka nije uspela\n\nU stampacu: " + std::to_string(printer) +
                    "\nU bazi: " + std::to_string(expected) +
                    "\n\nDalji rad nije moguc. Program ce biti prekinut!\n\nPreporuka:\n\n"
                    "1. Ponovite istu operaciju jos jednom ili\n"
                    "2. Odnesite stampac u ovlasceni servis da urade reset");
  }
  important_.ShowText("Sinhronizacija podataka uspesno zavrsena!\n\nMozete nastaviti sa radom!");
}

char TFormCommonLink::FirstActiveGroupLetter() {
  const std::string flags = Raw(83, "").ReplyField(1);
  const auto first = flags.find('1');
  if (first == std::string::npos) ThrowMsg(kMsgNoTaxGroup);
  return TFormFP::TaxGroupLetter(static_cast<int>(first));
}

bool TFormCommonLink::TryProgramArticle(const std::string& data) {
  try {
    fp_.ProgramArticle(data);
    return true;
  } catch (const std::exception&) {
    // A lost printer ends the operation: every further article would wait
    // out the whole exchange's time-outs only to fail the same way.
    if (terminate_.Requested()) throw;
    // Otherwise the final counts decide whether the whole operation succeeded.
    return false;
  }
}

void TFormCommonLink::DeleteAllArticles() {
  if (fp_.GetArticleCount() == 0) return;
  if (!fp_.IsReceiptIdle()) ThrowMsg(kMsgDayNotClosed);
  // arts lists far more than the printer holds: it no longer describes the
  // printer, and deleting its PLUs one by one would only cost time.
  if (fp_.GetArticleCount() * 10 < ExpectedArticleCount()) ClearArticleTable();

  const std::string letter(1, FirstActiveGroupLetter());
  const std::string placeholder = "P" + letter + "1,1.00," + ResetArticleName;
  const std::string temporary = "P" + letter + "2,1.00,Temp";

  std::vector<int> plus;
  {
    SqlQuery query(connection_);
    query.Open("select plu_id from arts");
    while (query.Next()) {
      // A PLU that is not a number cannot be deleted by number; the walk
      // through the printer's memory below removes it.
      if (const auto plu = TextToInt(Trimmed(query.Row().Text(0)))) plus.push_back(*plu);
    }
  }
  std::sort(plus.begin(), plus.end());
  for (const int plu : plus) TryProgramArticle("D" + std::to_string(plu));

  if (fp_.GetArticleCount() - 1 > 0) {
    // Walk the printer's memory from its first article, deleting every one
    // after it. The walk goes on only while the printer names an article:
    // a failed read (empty reply) would otherwise never reach the end mark.
    Raw(107, "F");
    Raw(107, "N");
    while (fp_.CommandRecord.Error == 0 && fp_.CommandRecord.ReplyField(0) == "P") {
      TryProgramArticle("D" + fp_.CommandRecord.ReplyField(1));
      Raw(107, "N");
    }
  }
  // A printer without PLU 1 whose articles arts listed in full is empty by
  // now; the placeholder below fills it.
  if (const int remaining = fp_.GetArticleCount(); remaining != 0 && remaining != 1) ThrowMsg(kMsgArticlesRemain);

  if (Raw(107, "R1").ReplyField(0) == "P") {
    // PLU 1 is left: programme it anew as the placeholder, through PLU 2 so
    // the printer never holds no article at all.
    if (TryProgramArticle(temporary) && TryProgramArticle("D1") && TryProgramArticle(placeholder)) {
      TryProgramArticle("D2");
    }
  } else if (TryProgramArticle(placeholder)) {
    Raw(107, "F");
    Raw(107, "N");
    TryProgramArticle("D" + fp_.CommandRecord.ReplyField(1));
  }
  if (fp_.GetArticleCount() - 1 != 0) ThrowMsg(kMsgArticlesRemain);
}

void TFormCommonLink::ChangeTaxGroups(bool enter) {
  const std::string target = enter ? kVatFlags : kNoVatFlags;
  if (Raw(83, "").ReplyField(1) == target) return;

  const int printer = fp_.GetArticleCount();
  const int expected = ExpectedArticleCount();
  if (!fp_.IsReceiptIdle() || printer > 1 || expected > 1) ThrowMsg(kMsgNoConditionsForTaxChange);

  try {
    Raw(83, enter ? kVatProgramme : kNoVatProgramme);
  } catch (const std::exception&) {
    ThrowMsg(kMsgTaxChangeFailed);
  }
  // A refusal comes back only as the reply's result: it is a failure too,
  // or the caller would be told the groups changed when they did not.
  if (fp_.CommandRecord.Error != 0) {
    throw LinkError(messages_.GetMsg(kMsgTaxChangeFailed) + "\n" + fp_.CommandRecord.ErrorText());
  }
  // Receipts check their tax groups against these.
  fp_.TaxGroups = fp_.GetTaxGroups();
}

}  // namespace kalvento
