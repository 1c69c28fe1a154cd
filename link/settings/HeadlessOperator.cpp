#include "HeadlessOperator.h"

#include <ostream>
#include <thread>

#include "ImportantMessages.h"
#include "JournalStream.h"

namespace kalvento {

HeadlessOperator::HeadlessOperator(std::ostream& errors, std::chrono::milliseconds paperPause)
    : errors_(&errors), paperPause_(paperPause) {}

void HeadlessOperator::Report(int priority, const std::string& caption, const std::string& text) {
  // One line per message, so a journal keeps it together.
  *errors_ << JournalStream::Prefix(priority) << caption << ": " << ImportantMessages::LogLine(text) << std::endl;
}

// An important message stops work (a lost printer, an unreadable database);
// a paper prompt and the informing ones let it go on or wait for the paper.
void HeadlessOperator::ShowImportant(const std::string& caption, const std::string& text) {
  Report(JournalStream::kError, caption, text);
}

void HeadlessOperator::PromptPaper(const std::string& caption, const std::string& text) {
  Report(JournalStream::kWarning, caption, text);
  std::this_thread::sleep_for(paperPause_);
}

void HeadlessOperator::Inform(const std::string& caption, const std::string& text) {
  Report(JournalStream::kWarning, caption, text);
}

}  // namespace kalvento
