/*
 * Turns each scan finding into immediate output: the box kind sends both outcomes through one
 * modal routine where only the icon differs, the console kind writes to the stream it was handed
 * and flushes.
 */
#include "ScanReports.h"

#include <QMessageBox>
#include <QWidget>
#include <ostream>

namespace kalvento {

void BoxScanReport::Found(const std::string& text) { Show(false, text); }

void BoxScanReport::Failure(const std::string& text) { Show(true, text); }

void BoxScanReport::Show(bool failure, const std::string& text) {
  QMessageBox box(failure ? QMessageBox::Critical : QMessageBox::Information,
                  parent_ != nullptr ? parent_->windowTitle() : QString(), QString::fromStdString(text),
                  QMessageBox::Ok, parent_);
  box.setObjectName(kBoxName);
  // Error texts come from the printer layer: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  // exec() runs its own event loop, so the caller waits here while the window system's events are
  // still handled.
  box.exec();
}

void ConsoleScanReport::Found(const std::string& text) { out_ << text << "\n\n" << std::flush; }

void ConsoleScanReport::Failure(const std::string& text) { out_ << text << "\n\n" << std::flush; }

}  // namespace kalvento
