// SetupDialog: the installer's first dialog (101), where the technician
// confirms the kind of till and the shortcut wishes.
//
// Opens with the preselected kind (or none) and both shortcut boxes ticked.
// "INSTALIRAJ" with no kind chosen shows "Morate izabrati operativni sistem !"
// in a "GRESKA" box and stays; otherwise the dialog is accepted and
// Choices() holds the wishes. The small icon in the top left corner opens
// the advanced options (109), whose wishes are kept only when it is closed
// by its OK. Control numbers of the family's installers are the widgets'
// object names.
#pragma once

#include <QDialog>

#include "InstallChoices.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kalvento {

class SetupDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit SetupDialog(InstallChoices preselected, QWidget* parent = nullptr);

  // The kind and shortcut wishes of this dialog, the rest from 109.
  InstallChoices Choices() const;

  QRadioButton* const RadioDesktop;   // 1004 "Kasa sa ekranom"
  QRadioButton* const RadioHeadless;  // 1007 "Bez ekrana"
  QCheckBox* const CheckDesktop;      // 1000 "Na Desktop"
  QCheckBox* const CheckMenu;         // 1003 "u Start Meni"
  QLabel* const InfoHeading;          // 1011 "Informacija !"
  QFrame* const InfoLine;             // 1012
  QLabel* const InfoIcon;             // 1013
  QLabel* const InfoText;             // 1014
  QToolButton* const OptionsIcon;     // 1018, opens 109
  QPushButton* const InstallButton;   // 1 "INSTALIRAJ"

 private:
  void KindChanged();
  void InstallClicked();
  void OptionsClicked();

  InstallChoices advanced_;
};

}  // namespace kalvento
