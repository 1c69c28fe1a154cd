/*
 * Shows the scan's findings either in modal message boxes or on two output streams. Every box goes
 * through Show, whose exec() holds the scan until the operator closes it. The console report does
 * not wait; it flushes each text as it is written.
 */
#include "ScanReports.h"

#include <QMessageBox>
#include <QWidget>
#include <ostream>

namespace kalvento {

void BoxScanReport::Found(const std::string& text) { Show(false, text); }

void BoxScanReport::Failure(const std::string& text) { Show(true, text); }

void BoxScanReport::Probing(const std::string& port, int step, int steps) {
  // Calling an empty std::function would throw, so a missing callback is skipped.
  if (probing_) probing_(port, step, steps);
}

void BoxScanReport::Closing(bool found, const std::string& text, const std::string& portsTried) {
  // Show takes "failure" first, the opposite of `found`.
  Show(!found, text, portsTried);
}

void BoxScanReport::Show(bool failure, const std::string& text, const std::string& below) {
  QMessageBox box(failure ? QMessageBox::Critical : QMessageBox::Information,
                  parent_ != nullptr ? parent_->windowTitle() : QString(), QString::fromStdString(text),
                  QMessageBox::Ok, parent_);
  box.setObjectName(kBoxName);
  // Error texts come from the printer layer: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  // Escaping comes before the line breaks are put in; the other way round the break tags would be
  // escaped too and appear as text.
  if (!below.empty()) {
    // Plain text as well: the informative text has no format of its own.
    box.setInformativeText(QString::fromStdString(below).toHtmlEscaped().replace('\n', "<br>"));
  }
  box.exec();
}

void ConsoleScanReport::Found(const std::string& text) { out_ << text << "\n\n" << std::flush; }

void ConsoleScanReport::Failure(const std::string& text) { out_ << text << "\n\n" << std::flush; }

void ConsoleScanReport::Probing(const std::string& port, int step, int steps) {
  // std::endl flushes, so the line is visible before the probe starts to wait.
  progress_ << ProbingText(port, step, steps) << std::endl;
}

void ConsoleScanReport::Closing(bool found, const std::string& text, const std::string& portsTried) {
  static_cast<void>(found);
  out_ << text << "\n\n" << portsTried << "\n\n" << std::flush;
}

std::string ProbingText(const std::string& port, int step, int steps) {
  return "Proverava se " + port + " (" + std::to_string(step) + " od " + std::to_string(steps) + ")...";
}

}  // namespace kalvento
