// SimWindow: a small window showing the simulated printer as a person at the
// till would see it: the customer display's two lines and the paper tape.
// It polls a PrinterView every 100 ms, so the line may be served on another
// thread. GUI thread only; the view must outlive the window.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include "PrinterView.h"

namespace kalvento::sim {

class SimWindow final : public QWidget {
 public:
  explicit SimWindow(PrinterView& view, QWidget* parent = nullptr);

  // Takes what the view holds now (the timer does this every 100 ms).
  void Refresh();

  QString DisplayUpper() const { return upper_->text(); }
  QString DisplayLower() const { return lower_->text(); }
  QString Tape() const { return tape_->toPlainText(); }

 private:
  PrinterView& view_;
  QLabel* upper_ = nullptr;
  QLabel* lower_ = nullptr;
  QPlainTextEdit* tape_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace kalvento::sim
