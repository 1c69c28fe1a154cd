#include "RequestHandlers.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "AsciiText.h"
#include "CommandCodes.h"
#include "DataPacket.h"
#include "LinkError.h"
#include "P00_util.h"

namespace kalvento {
namespace {

using enum command::Code;

// The drawer impulse when the command gives none, in milliseconds.
constexpr const char* kDefaultDrawerImpulse = "10";
// The fixed range of the tax-change report.
constexpr const char* kTaxReportFrom = "010104";
constexpr const char* kTaxReportTo = "311220";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Characters first..first+count-1 (from 1) of a text, as far as it reaches.
std::string Characters(const std::string& text, std::size_t first, std::size_t count) {
  // The test comes first because substr throws when its start lies past the end; a count that
  // reaches too far is merely cut. Positions start at 1, so 0 must not be passed.
  return first - 1 < text.size() ? text.substr(first - 1, count) : std::string();
}

// A period "DDMMYY-DDMMYY": characters 1 to 6 and 8 to 13.
struct Period {
  std::string from;
  std::string to;
};
// "010124-310124" gives "010124" and "310124". The seventh character is skipped unchecked, and a
// text that is too short leaves the later part short or empty.
Period PeriodOf(const std::string& text) { return {Characters(text, 1, 6), Characters(text, 8, 6)}; }

// The text of one field of a record; empty for null or a field the packet lacks.
std::string FieldText(const DataPacket& packet, std::size_t row, const char* name) {
  const auto field = packet.FieldIndex(name);
  if (!field) return {};
  const auto& value = packet.Value(row, *field);
  return value ? *value : std::string();
}

}  // namespace

RequestHandlers::RequestHandlers(LinkContext& link, const AnswerWriter& answers, TFormCommonLink& commonLink,
                                 TFormZets& zets, ReceiptOperations& receipts)
    : link_(link), answers_(answers), commonLink_(commonLink), zets_(zets), receipts_(receipts) {}

std::string RequestHandlers::InboundPath(const std::string& file) const {
  return link_.Ini().GetToFPDir() + "/" + file;
}

// An empty source means the request still lies in the inbound folder under its own name; otherwise
// source is the path it was claimed under.
std::string RequestHandlers::SourcePath(const std::string& file, const std::string& source) const {
  return source.empty() ? InboundPath(file) : source;
}

void RequestHandlers::DeleteRequest(const std::string& path) const {
  if (!DeleteFileNamed(path)) link_.LinkLog().Write("Ne mogu da obrisem " + path);
}

// Puts a claimed file back under its inbound name. A file never moved needs nothing, and a newer
// request that has taken the name meanwhile is not overwritten.
void RequestHandlers::KeepRequest(const std::string& file, const std::string& source) const {
  const std::string path = InboundPath(file);
  if (source.empty() || source == path) return;
  if (const int error = RenameWithoutReplacing(source, path); error != 0) {
    // It stays claimed; the next start puts it back.
    link_.LinkLog().Write("Ne mogu da vratim " + path + ": " + std::strerror(error));
  }
}

void RequestHandlers::AnswerFailure(const std::string& file, const std::string& text) const {
  if (link_.Terminate().Requested()) {
    answers_.WriteAnswer(kCommunicationAnswer, text, false);
  } else {
    answers_.WriteAnswer(file, text, false);
  }
}

void RequestHandlers::HandleCommandFile(const std::string& file, const std::string& source) {
  const std::string path = SourcePath(file, source);
  try {
    const DataPacket records = DataPacket::LoadFile(path, kIncomingPacketLimits);
    std::string said;
    for (std::size_t row = 0; row < records.RowCount(); ++row) {
      const std::string text = RunCommand(FieldText(records, row, "KOMANDA"), FieldText(records, row, "TEKST"));
      if (!text.empty()) said = text;
    }
    answers_.WriteAnswer(file, said, true);
  } catch (const std::exception& failure) {
    // A close that failed after its Z report (its export) still tells how
    // the day's books stood.
    const auto closed = zets_.TakeLastClose();
    AnswerFailure(file, closed ? std::string(failure.what()) + "\r\n" + closed->AnswerText() : failure.what());
  }
  DeleteRequest(path);
}

std::string RequestHandlers::RunCommand(const std::string& codeText, const std::string& text) {
  const auto code = TextToInt(Trimmed(codeText));
  if (!code) throw LinkError("'" + codeText + "' nije ispravan ceo broj");
  TFormFP& fp = link_.FP();
  if (*code >= kFirstHeaderLine && *code <= kLastHeaderLine) {
    fp.SetHeaderLine(*code - kFirstHeaderLine, text);
    return {};
  }
  switch (*code) {
    case kDisplayUpper:
      fp.DisplayUpperLine(text);
      break;
    case kDisplayLower:
      fp.DisplayLowerLine(text);
      break;
    case kOpenDrawer:
      fp.OpenDrawer(text.empty() ? kDefaultDrawerImpulse : text);
      break;
    case kCashier:
      fp.SetOperatorName(text);
      break;
    case kCashIn:
      fp.Deposit(text);
      break;
    case kCashOut:
      fp.Deposit("-" + text);
      break;
    case kBeep:
      fp.Beep();
      break;
    case kXReport:
      fp.PrintXReport("2");
      break;
    case kDayClose: {
      zets_.TakeLastClose();  // an earlier close (the start's, an ART-R file's) is not this one
      zets_.CloseZet();
      const auto closed = zets_.TakeLastClose();
      return closed ? closed->AnswerText() : std::string();
    }
    case kPeriodicReport: {
      const Period period = PeriodOf(text);
      fp.PrintPeriodicReport(period.from, period.to);
      break;
    }
    case kSaveArticles:
      zets_.SaveArticles();
      break;
    case kDeleteAllArticles:
      commonLink_.DeleteAllArticles();
      commonLink_.ClearArticleTable();
      break;
    case kArticlesSold:
      fp.PrintArticlesSold('0');
      break;
    case kResendTurnover: {
      const Period period = PeriodOf(text);
      zets_.ResendTurnover(period.from, period.to);
      break;
    }
    case kDeleteOldPeriod: {
      const Period period = PeriodOf(text);
      zets_.DeleteOldPeriod(period.from, period.to);
      break;
    }
    case kExportOpenZet:
      zets_.ExportOpenZet();
      break;
    case kExportStornoPeriod: {
      const Period period = PeriodOf(text);
      zets_.ExportStornoPeriod(period.from, period.to);
      break;
    }
    case kSummerTime:
      fp.ShiftClock("1");
      break;
    case kWinterTime:
      fp.ShiftClock("0");
      break;
    case kEnterVat:
      commonLink_.ChangeTaxGroups(true);
      break;
    case kLeaveVat:
      commonLink_.ChangeTaxGroups(false);
      break;
    case kTaxChangeReport:
      fp.PrintTaxReport(kTaxReportFrom, kTaxReportTo);
      break;
    case kPrinterStatus:
      answers_.WriteAnswer(command::kStatusAnswerName, PrinterStatus(), true);
      break;
    case kAcknowledgeBooks:
      return zets_.AcknowledgeBooks();
    default:
      break;  // not a command of this link (the readiness probe among them): answered as done
  }
  return {};
}

// The braced list is evaluated in order, so the printer is queried in the order of the lines. The
// device number is cut to characters 3 to 8: "AB123456" gives "123456".
std::string RequestHandlers::PrinterStatus() {
  TFormFP& fp = link_.FP();
  fp.ReadClock();
  // Every reader but the firmware's shows its own failure and gives its
  // default, so the answer may carry defaults.
  const std::string lines[] = {
      fp.IsFiscalized() ? "Fiskalizovan" : "Nefiskalizovan",
      "\"" + fp.GetFirmware() + "\"",
      FormatPrinterDateTime(fp.GetDateTime()),
      fp.GetTaxGroups(),
      Characters(fp.GetDeviceNumber(), 3, 6),
      fp.GetTaxNumber(),
      std::to_string(fp.GetArticleCount()),
      std::to_string(commonLink_.ExpectedArticleCount()),
      fp.IsReceiptIdle() ? "Zatvoren" : "Otvoren",
  };
  std::string status;
  for (const std::string& line : lines) {
    // The first line is never empty, so this test puts a break before every later line; a reader
    // that returns nothing leaves a blank line and the following ones keep their places.
    if (!status.empty()) status += "\r\n";
    status += line;
  }
  return status;
}

void RequestHandlers::HandleTextFile(const std::string& file, const std::string& source) {
  const std::string path = SourcePath(file, source);
  try {
    const DataPacket records = DataPacket::LoadFile(path, kIncomingPacketLimits);
    TFormFP& fp = link_.FP();
    fp.OpenNonFiscalReceipt();
    for (std::size_t row = 0; row < records.RowCount(); ++row) {
      fp.PrintNonFiscalLine(FieldText(records, row, "TEKST"), "");
    }
    fp.CloseNonFiscalReceipt();
    answers_.WriteAnswer(file, "", true);
  } catch (const std::exception& failure) {
    try {
      receipts_.CancelOpenReceipt();
    } catch (const std::exception& cancelFailure) {
      // The request is still answered with what went wrong first.
      link_.LinkLog().Write(file + " Error: " + cancelFailure.what());
    }
    answers_.WriteAnswer(file, failure.what(), false);
  }
  DeleteRequest(path);
}

void RequestHandlers::HandleArticleFile(const std::string& file, const std::string& source) {
  const std::string path = SourcePath(file, source);
  const std::string prefix = AsciiUpper(std::string_view(file).substr(0, 5));
  if (prefix == "ART-R" && !link_.FP().IsReceiptIdle()) {
    // Articles with turnover cannot be deleted before the day is closed; the
    // file is offered again by the next pass.
    try {
      zets_.CloseZet();
    } catch (const ClosedDayError& failure) {
      // The Z report is printed and the day closed; what failed after it
      // (the export) must not cost the shop its new prices: the file is
      // taken by the next pass, which finds the printer idle.
      link_.LinkLog().Write(file + " Error: " + failure.what());
      KeepRequest(file, source);
      return;
    } catch (const std::exception& failure) {
      if (link_.Terminate().Requested()) {
        answers_.WriteAnswer(kCommunicationAnswer, failure.what(), false);
        KeepRequest(file, source);
        return;
      }
      // A refused close would be tried again on every pass: the file is
      // answered with the printer's text instead, and work goes on.
      answers_.WriteAnswer(file, failure.what(), false);
      DeleteRequest(path);
      return;
    }
    KeepRequest(file, source);
    return;
  }
  if (prefix == "ART-D" && !link_.FP().IsReceiptIdle()) {
    KeepRequest(file, source);
    return;
  }

  std::optional<DataPacket> records;
  try {
    records = DataPacket::LoadFile(path, kIncomingPacketLimits);
  } catch (const std::exception& failure) {
    answers_.WriteAnswer(file, failure.what(), false);
    DeleteRequest(path);
    return;
  }

  bool allAccepted = true;
  for (std::size_t row = 0; row < records->RowCount(); ++row) {
    std::unique_ptr<ArticleItem> item;
    try {
      item = receipts_.ArticleFromRecord(*records, row);
      if (prefix == "ART-N") {
        if (item->PluId() == 0) item->ProgramNew();
      } else if (prefix == "ART-R") {
        if (item->PluId() > 0) item->DeleteArticle();
        if (item->PluId() == 0) item->ProgramNew();
      } else if (prefix == "ART-D") {
        if (item->PluId() > 0) item->DeleteArticle();
      }
    } catch (const std::exception& failure) {
      if (link_.Terminate().Requested()) {
        // The file stays for the next start; the rest of it is not touched.
        answers_.WriteAnswer(kCommunicationAnswer, failure.what(), false);
        KeepRequest(file, source);
        return;
      }
      const std::string what =
          item ? item->ArtId() + " , " + item->PluNaziv() + " : " + failure.what() : std::string(failure.what());
      link_.LinkLog().Write(file + " Error: " + what);
      allAccepted = false;
    }
  }
  if (allAccepted) {
    answers_.WriteAnswer(file, "", true);
  } else {
    answers_.WriteAnswer(file, kRejectedArticlesText, false);
  }
  DeleteRequest(path);
}

}  // namespace kalvento
