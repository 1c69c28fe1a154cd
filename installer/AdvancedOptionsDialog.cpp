/*
 * Builds a dialog of five tick boxes and an OK button from one set of install choices, and turns
 * the boxes back into such a set on request. The constructor copies the given choices, so the
 * caller's object is never written. Choices() lays the current ticks over that copy, which lets
 * the fields without a box pass through unchanged.
 */
#include "AdvancedOptionsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvento {
namespace {

// `parent` owns the returned box, so no caller deletes it. `name` becomes the object name under
// which the box can be looked up.
QCheckBox* Box(const QString& text, const char* name, bool ticked, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(ticked);
  return box;
}

}  // namespace

// The widget members are const pointers, so they have to be created in this list; their creation
// order is also the default tab order.
AdvancedOptionsDialog::AdvancedOptionsDialog(const InstallChoices& current, QWidget* parent)
    : QDialog(parent),
      CheckNewDatabases(Box(QStringLiteral("Instaliraj nove BAZE "), "1020", current.newDatabases, this)),
      CheckNewSettings(Box(QStringLiteral("Instaliraj nove .INI fajle"), "1021", current.newSettings, this)),
      CheckBrovinta(Box(QStringLiteral("Brovinta"), "Brovinta", current.typeBrovinta, this)),
      CheckTesorina(Box(QStringLiteral("Tesorina"), "Tesorina", current.typeTesorina, this)),
      CheckSkladorix(Box(QStringLiteral("Skladorix"), "Skladorix", current.typeSkladorix, this)),
      OkButton(new QPushButton(QStringLiteral("OK"), this)),
      current_(current) {
  setWindowTitle(QStringLiteral("Napredne Opcije"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  OkButton->setObjectName(QStringLiteral("1"));
  OkButton->setDefault(true);
  OkButton->setMinimumWidth(90);

  auto* heading = new QLabel(QStringLiteral("Tip instalacije :"), this);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);

  auto* kinds = new QVBoxLayout;
  kinds->setContentsMargins(24, 0, 0, 0);
  kinds->addWidget(CheckBrovinta);
  kinds->addWidget(CheckTesorina);
  kinds->addWidget(CheckSkladorix);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(OkButton);
  buttonRow->addStretch();

  // Passing `this` installs the layout on the dialog; `kinds` and `buttonRow` have no owner until
  // addLayout hands them over.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckNewDatabases);
  layout->addWidget(CheckNewSettings);
  layout->addSpacing(8);
  layout->addWidget(heading);
  layout->addLayout(kinds);
  layout->addSpacing(8);
  layout->addLayout(buttonRow);
  setFixedWidth(260);

  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

InstallChoices AdvancedOptionsDialog::Choices() const {
  // Starting from the copy keeps `kind` and both shortcut wishes as they came in.
  InstallChoices choices = current_;
  choices.newDatabases = CheckNewDatabases->isChecked();
  choices.newSettings = CheckNewSettings->isChecked();
  choices.typeBrovinta = CheckBrovinta->isChecked();
  choices.typeTesorina = CheckTesorina->isChecked();
  choices.typeSkladorix = CheckSkladorix->isChecked();
  return choices;
}

}  // namespace kalvento
