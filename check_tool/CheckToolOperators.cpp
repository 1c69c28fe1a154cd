#include "CheckToolOperators.h"

#include <ostream>
#include <stdexcept>
#include <thread>

#include "P00_msgform.h"

namespace kalvento {

void MsgFormOperator::PaperOut() { window_.ShowMessageText(kCheckToolPaperPrompt); }

void MsgFormOperator::ShowText(const std::string& text) { window_.ShowMessageText(text); }

void ConsoleOperator::PaperOut() {
  // A run asks one question that can meet paper out (the display question),
  // so one count per object is the count of that command.
  if (++prompts_ > kPaperPrompts) {
    prompts_ = 0;
    throw std::runtime_error("Papir nije zamenjen - prekidam pitanje.");
  }
  out_ << kCheckToolPaperPrompt << "\n\n" << std::flush;
  std::this_thread::sleep_for(paperPause_);
}

void ConsoleOperator::ShowText(const std::string& text) { out_ << text << "\n\n" << std::flush; }

}  // namespace kalvento
