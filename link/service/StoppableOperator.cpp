/*
 * Wraps another Operator so that a wait for paper can end early. PromptPaper runs the inner
 * prompt, then a pause in steps, then the stop check that throws; the other calls are forwarded.
 */
#include "StoppableOperator.h"

#include <thread>

#include "LinkError.h"

namespace kalvento {

StoppableOperator::StoppableOperator(std::unique_ptr<Operator> inner, std::function<bool()> stopRequested,
                                     std::chrono::milliseconds paperPause)
    : inner_(std::move(inner)), stopRequested_(std::move(stopRequested)), paperPause_(paperPause) {}

void StoppableOperator::ShowImportant(const std::string& caption, const std::string& text) {
  if (shown_) shown_(text);
  inner_->ShowImportant(caption, text);
}

void StoppableOperator::Inform(const std::string& caption, const std::string& text) { inner_->Inform(caption, text); }

void StoppableOperator::PromptPaper(const std::string& caption, const std::string& text) {
  constexpr std::chrono::milliseconds kStep{100};
  // A stop already requested skips the prompt, which could block until someone answers.
  if (!stopRequested_()) {
    if (alive_) alive_();
    inner_->PromptPaper(caption, text);
    // A 250 ms pause takes three steps, 300 ms.
    for (auto waited = std::chrono::milliseconds::zero(); waited < paperPause_ && !stopRequested_(); waited += kStep) {
      if (alive_) alive_();
      std::this_thread::sleep_for(kStep);
    }
  }
  // Tested again because the request may arrive during the prompt or the pause.
  if (stopRequested_()) {
    if (terminate_ != nullptr) terminate_->Request();
    throw LinkError(kStoppedText);
  }
}

}  // namespace kalvento
