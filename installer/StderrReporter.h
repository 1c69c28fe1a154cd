// StderrReporter: the installer's messages without dialogs, one per line
// group on a stream (standard error): "GRESKA <n>: <text>", further lines of
// the text indented; notes as "Postavljac: <text>".
#pragma once

#include <ostream>

#include "InstallReporter.h"

namespace kalvento {

class StderrReporter final : public InstallReporter {
 public:
  explicit StderrReporter(std::ostream& out) : out_(out) {}

  void Error(const InstallMessage& message) override;
  void Note(const std::string& text) override;

 private:
  std::ostream& out_;
};

}  // namespace kalvento
