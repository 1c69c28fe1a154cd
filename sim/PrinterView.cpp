/*
 * Holds the current display texts and the untaken tape lines behind one mutex, between writer and
 * reader.
 */
#include "PrinterView.h"

namespace kalvento::sim {

void PrinterView::SetDisplay(std::string upper, std::string lower) {
  const std::lock_guard lock(mutex_);
  pending_.upper = std::move(upper);
  pending_.lower = std::move(lower);
}

void PrinterView::AppendTape(const std::vector<std::string>& lines) {
  const std::lock_guard lock(mutex_);
  pending_.newTapeLines.insert(pending_.newTapeLines.end(), lines.begin(), lines.end());
}

PrinterView::Snapshot PrinterView::Take() {
  const std::lock_guard lock(mutex_);
  Snapshot taken = pending_;
  // Only the tape is emptied; the display texts stay for the next call.
  pending_.newTapeLines.clear();
  return taken;
}

}  // namespace kalvento::sim
