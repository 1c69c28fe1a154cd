// HeadlessOperator: the operator of a link that runs without a screen.
//
// Nobody is there to close a window, so every message goes to standard error
// (one line: caption, then the whole text with its line breaks folded; under
// systemd with the journal's priority prefix, error for an important message,
// warning for the paper prompt and the informing ones) and the call returns
// at once. The paper prompt returns after a pause, so the command is
// sent again every few seconds until the printer has paper. The link log line
// has already been written by the caller.
// Not thread-safe; the stream must outlive the object.
#pragma once

#include <chrono>
#include <iosfwd>

#include "Operator.h"

namespace kalvento {

class HeadlessOperator final : public Operator {
 public:
  static constexpr std::chrono::milliseconds kDefaultPaperPause{5000};

  explicit HeadlessOperator(std::ostream& errors, std::chrono::milliseconds paperPause = kDefaultPaperPause);

  void ShowImportant(const std::string& caption, const std::string& text) override;
  void PromptPaper(const std::string& caption, const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;

 private:
  void Report(int priority, const std::string& caption, const std::string& text);

  std::ostream* const errors_;
  const std::chrono::milliseconds paperPause_;
};

}  // namespace kalvento
