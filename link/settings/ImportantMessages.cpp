#include "ImportantMessages.h"

#include <system_error>

#include "ReplacingFile.h"

namespace kalvento {

ImportantMessages::ImportantMessages(const Msg& catalogue, Operator& presenter, const Log& linkLog,
                                     const IniLink& settings, const Clock& clock)
    : catalogue_(&catalogue), presenter_(&presenter), linkLog_(&linkLog), settings_(&settings), clock_(&clock) {}

std::string ImportantMessages::Caption(int n) { return "MSG - " + std::to_string(n + 1000); }

std::string ImportantMessages::LogLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void ImportantMessages::ShowMsg(int n) {
  const std::string text = catalogue_->GetMsg(n);
  const std::string caption = Caption(n);
  linkLog_->Write(LogLine(text));
  switch (n) {
    case kPaperOut:
      WritePaperMarker();
      presenter_->PromptPaper(caption, text);
      break;
    case kDisplayCable:
    case kTimeDifference:
    case kNotFiscalised:
      // Work goes on after these.
      presenter_->Inform(caption, text);
      break;
    default:
      presenter_->ShowImportant(caption, text);
      break;
  }
}

void ImportantMessages::ShowMsg(int n, const std::string& detail) {
  const std::string text = catalogue_->GetMsg(n) + "\n\n" + detail;
  const std::string caption = Caption(n);
  linkLog_->Write(LogLine(text) + " " + detail);
  if (n == kBooksDiffer) {
    // The printer's day is closed already: nothing waits for the operator.
    presenter_->Inform(caption, text);
  } else {
    presenter_->ShowImportant(caption, text);
  }
}

void ImportantMessages::ShowText(const std::string& text) {
  linkLog_->Write(LogLine(text));
  presenter_->ShowImportant("MSG - " + std::to_string(kTextCaptionNumber), text);
}

void ImportantMessages::WritePaperMarker() const {
  // Replaced as a whole, never written through a link placed in the shared
  // answer folder; the point-of-sale program never reads half a line.
  try {
    ReplaceFileContents(settings_->GetFromFPDir() + "/NoPaper.err", FormatLogStamp(clock_->Now()) + "\r\n");
  } catch (const std::system_error&) {
    // The marker is a courtesy to the point-of-sale program; the paper
    // prompt goes on without it.
  }
}

}  // namespace kalvento
