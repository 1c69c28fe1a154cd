// AdvancedOptionsDialog: the installer's advanced options (109), opened from
// the small icon of the first dialog.
//
// Shows the current wishes for new databases and new settings files and the
// three "Tip instalacije :" boxes. Choices() gives the ticks; the caller keeps
// them only when the dialog was accepted by OK, so closing it by the title
// bar leaves the previous wishes in force.
#pragma once

#include <QDialog>

#include "InstallChoices.h"

class QCheckBox;
class QPushButton;

namespace kalvento {

class AdvancedOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AdvancedOptionsDialog(const InstallChoices& current, QWidget* parent = nullptr);

  // `current` with the ticks of this dialog.
  InstallChoices Choices() const;

  QCheckBox* const CheckNewDatabases;  // 1020 "Instaliraj nove BAZE "
  QCheckBox* const CheckNewSettings;   // 1021 "Instaliraj nove .INI fajle"
  QCheckBox* const CheckBrovinta;
  QCheckBox* const CheckTesorina;
  QCheckBox* const CheckSkladorix;
  QPushButton* const OkButton;  // 1 "OK"

 private:
  const InstallChoices current_;
};

}  // namespace kalvento
