// ScriptedOperator: an operator for tests.
//
// Records every message it is shown, in order, and answers as the test tells
// it: the optional OnShow action runs inside the call (for example putting
// paper back into the simulated printer before the prompt "closes").
// Not thread-safe.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Operator.h"

namespace kalvento {

class ScriptedOperator final : public Operator {
 public:
  enum class Kind { Important, PaperPrompt, Information };

  struct Shown {
    Kind kind;
    std::string caption;
    std::string text;
  };

  void ShowImportant(const std::string& caption, const std::string& text) override {
    Record(Kind::Important, caption, text);
  }
  void PromptPaper(const std::string& caption, const std::string& text) override {
    Record(Kind::PaperPrompt, caption, text);
  }
  void Inform(const std::string& caption, const std::string& text) override {
    Record(Kind::Information, caption, text);
  }

  const std::vector<Shown>& History() const { return history_; }
  void Clear() { history_.clear(); }

  // Runs inside each call, after the message is recorded.
  std::function<void(const Shown&)> OnShow;

 private:
  void Record(Kind kind, const std::string& caption, const std::string& text) {
    history_.push_back(Shown{kind, caption, text});
    if (OnShow) OnShow(history_.back());
  }

  std::vector<Shown> history_;
};

}  // namespace kalvento
