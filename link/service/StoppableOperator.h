// StoppableOperator: the link's Operator, which lets a requested stop end
// the wait for paper.
//
// The printer object sends a command again after every paper prompt until
// the printer has paper, so a link waiting for paper would never see its
// stop request. Around the real operator (the important-message window, or
// the headless operator) this one:
//  - after the operator's prompt returns, waits `paperPause` (the headless
//    link's pause between tries; zero behind a window, which is the wait
//    itself), in short steps, returning as soon as a stop is requested;
//  - when a stop has been requested, asks the application to terminate
//    (TerminateRequest) and throws LinkError: the command under way fails
//    like one to a lost printer, so a receipt on its way stays in curr_abc
//    and the next start finishes it.
// Every other call passes through unchanged; an important message is also
// told to the listener set with ReportShown (the link's status), before it
// is shown, since showing it may wait for the operator.
//
// Bind() must be called with the application's TerminateRequest before the
// first prompt (it lives in the application context that owns this object).
// Not thread-safe.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Operator.h"

namespace kalvento {

class StoppableOperator final : public Operator {
 public:
  static constexpr const char* kStoppedText = "Rad prekinut na zahtev dok je stampac bez papira";

  StoppableOperator(std::unique_ptr<Operator> inner, std::function<bool()> stopRequested,
                    std::chrono::milliseconds paperPause);

  void Bind(TerminateRequest& terminate) { terminate_ = &terminate; }
  // `alive` is called while the paper wait makes progress (each step of the
  // pause between tries), so a watchdog sees a link waiting for paper as
  // alive; it must not throw.
  void WhileWaiting(std::function<void()> alive) { alive_ = std::move(alive); }
  // `shown` hears the text of every important message; it must not throw.
  void ReportShown(std::function<void(const std::string& text)> shown) { shown_ = std::move(shown); }

  void ShowImportant(const std::string& caption, const std::string& text) override;
  void PromptPaper(const std::string& caption, const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;

  Operator& Inner() { return *inner_; }

 private:
  const std::unique_ptr<Operator> inner_;
  const std::function<bool()> stopRequested_;
  const std::chrono::milliseconds paperPause_;
  TerminateRequest* terminate_ = nullptr;
  std::function<void(const std::string& text)> shown_;
  std::function<void()> alive_;
};

}  // namespace kalvento
