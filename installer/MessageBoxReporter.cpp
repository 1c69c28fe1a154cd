/*
 * Shows a reported error as a modal box; exec() holds the installation until the box is closed.
 */
#include "MessageBoxReporter.h"

#include <QMessageBox>

namespace kalvento {

void MessageBoxReporter::Error(const InstallMessage& message) {
  QMessageBox box(message.Fatal() ? QMessageBox::Critical : QMessageBox::Warning, QString::fromLatin1(kErrorCaption),
                  QString::fromStdString(message.text), QMessageBox::Ok, parent_);
  box.exec();
}

}  // namespace kalvento
