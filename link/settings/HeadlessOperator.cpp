/*
 * Writes each operator message as one line to the borrowed stream; the paper prompt also blocks
 * the calling thread for the pause before it returns.
 */
#include "HeadlessOperator.h"

#include <ostream>
#include <thread>

namespace kalvento {

HeadlessOperator::HeadlessOperator(std::ostream& errors, std::chrono::milliseconds paperPause)
    : errors_(&errors), paperPause_(paperPause) {}

void HeadlessOperator::Report(const std::string& caption, const std::string& text) {
  // One line per message, so a journal keeps it together.
  std::string folded;
  for (const char c : text) {
    if (c == '\n') {
      // A break becomes a space only after a non-space character, so "A\n\nB" gives "A B", a
      // leading break vanishes and a final one leaves a trailing space.
      if (!folded.empty() && folded.back() != ' ') folded += ' ';
    } else {
      folded += c;
    }
  }
  *errors_ << caption << ": " << folded << std::endl;
}

void HeadlessOperator::ShowImportant(const std::string& caption, const std::string& text) { Report(caption, text); }

void HeadlessOperator::PromptPaper(const std::string& caption, const std::string& text) {
  Report(caption, text);
  std::this_thread::sleep_for(paperPause_);
}

void HeadlessOperator::Inform(const std::string& caption, const std::string& text) { Report(caption, text); }

}  // namespace kalvento
