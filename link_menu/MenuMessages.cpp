/*
 * Shows a modal message box and returns once the operator has closed it; the three public calls
 * differ only in the icon they hand to one shared helper, which fixes caption, button and text
 * format.
 */
#include "MenuMessages.h"

#include <QMessageBox>

namespace kalvento {
namespace {

void Show(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, kMenuProgramName, QString::fromStdString(text), QMessageBox::Ok, parent);
  box.setObjectName("MenuMessageBox");
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, const std::string& text) { Show(parent, QMessageBox::NoIcon, text); }
void ShowWarning(QWidget* parent, const std::string& text) { Show(parent, QMessageBox::Warning, text); }
void ShowError(QWidget* parent, const std::string& text) { Show(parent, QMessageBox::Critical, text); }

}  // namespace kalvento
