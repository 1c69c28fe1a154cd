// MessageBoxReporter: the installer's messages as "GRESKA" message boxes
// with an OK button (critical for fatal errors, warning for warnings), each
// shown modally as it happens. Notes are not shown: they say what was left
// alone, which the closing dialog sums up.
#pragma once

#include "InstallReporter.h"

class QWidget;

namespace kalvento {

class MessageBoxReporter final : public InstallReporter {
 public:
  explicit MessageBoxReporter(QWidget* parent = nullptr) : parent_(parent) {}

  void Error(const InstallMessage& message) override;
  void Note(const std::string&) override {}

 private:
  QWidget* const parent_;
};

}  // namespace kalvento
