// OutcomeDialog: the installer's closing dialog (103): the success text with
// the information icon, or the "not complete" text with the warning icon.
// Closing it by the title bar ends it as OK does.
#pragma once

#include <QDialog>

#include "Installation.h"

class QLabel;
class QPushButton;

namespace kalvento {

class OutcomeDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit OutcomeDialog(const InstallOutcome& outcome, QWidget* parent = nullptr);

  QLabel* const Icon;           // 1016
  QLabel* const Text;           // 1015
  QPushButton* const OkButton;  // 1 "OK"
};

}  // namespace kalvento
