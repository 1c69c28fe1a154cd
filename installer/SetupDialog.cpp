/*
 * Builds the first dialog's widgets in code and turns their state into an InstallChoices value.
 * advanced_ starts as the preselected choices and is replaced when the options dialog is accepted.
 * Choices() copies it and overwrites the kind and both shortcut flags from the widgets, so for
 * those three the widgets decide and not advanced_. The radio buttons drive KindChanged(), and
 * InstallClicked() accepts the dialog only once Choices() reports a kind.
 */
#include "SetupDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "AdvancedOptionsDialog.h"
#include "InstallMessages.h"

namespace kalvento {
namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Returns the same pointer with its own widget type, so that creating and naming fit into one
// expression in the constructor's initializer list, where the const members have to be set.
template <typename Widget>
Widget* Named(Widget* widget, const char* number) {
  widget->setObjectName(QString::fromLatin1(number));
  return widget;
}

}  // namespace

SetupDialog::SetupDialog(InstallChoices preselected, QWidget* parent)
    : QDialog(parent),
      RadioDesktop(Named(new QRadioButton(QStringLiteral("Kasa sa ekranom"), this), "1004")),
      RadioHeadless(Named(new QRadioButton(QStringLiteral("Bez ekrana"), this), "1007")),
      CheckDesktop(Named(new QCheckBox(QStringLiteral("Na Desktop"), this), "1000")),
      CheckMenu(Named(new QCheckBox(QStringLiteral("u Start Meni"), this), "1003")),
      InfoHeading(Named(Heading(QStringLiteral("Informacija !"), this), "1011")),
      InfoLine(Named(new QFrame(this), "1012")),
      InfoIcon(Named(new QLabel(this), "1013")),
      InfoText(Named(new QLabel(QStringLiteral("Da bi ste uspesno instalirali Kalvento morate imati root prava "
                                               "(pokrenite ga kao root ili preko sudo) !"),
                                this),
                     "1014")),
      OptionsIcon(Named(new QToolButton(this), "1018")),
      InstallButton(Named(new QPushButton(QStringLiteral("INSTALIRAJ"), this), "1")),
      advanced_(preselected) {
  setWindowTitle(QString::fromLatin1(kSetupCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // Only one kind at a time, and none until one is chosen.
  auto* kinds = new QButtonGroup(this);
  kinds->setExclusive(true);
  kinds->addButton(RadioDesktop);
  kinds->addButton(RadioHeadless);
  // With no kind preselected both calls pass false, and the exclusive group leaves both buttons
  // off, because it only prevents two being on together.
  RadioDesktop->setChecked(preselected.kind == InstallKind::Desktop);
  RadioHeadless->setChecked(preselected.kind == InstallKind::Headless);
  // Both boxes start ticked whatever shortcut flags came in with `preselected`.
  CheckDesktop->setChecked(true);
  CheckMenu->setChecked(true);

  OptionsIcon->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  OptionsIcon->setIconSize(QSize(16, 16));
  OptionsIcon->setAutoRaise(true);
  OptionsIcon->setToolTip(QStringLiteral("Napredne Opcije"));
  InfoLine->setFrameShape(QFrame::HLine);
  InfoLine->setFrameShadow(QFrame::Sunken);
  InfoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  InfoText->setWordWrap(true);
  InstallButton->setDefault(true);
  InstallButton->setMinimumWidth(120);

  auto* top = new QHBoxLayout;
  top->addWidget(OptionsIcon, 0, Qt::AlignTop);
  top->addWidget(Heading(QStringLiteral("Potvrdite izbor operativnog sistema !"), this), 1, Qt::AlignCenter);
  // Empty space as wide as the icon on the left, so that the heading is centred in the dialog and
  // not pushed to the right by the icon.
  top->addSpacing(OptionsIcon->sizeHint().width());

  auto* kindGrid = new QGridLayout;
  kindGrid->setContentsMargins(24, 0, 24, 0);
  kindGrid->addWidget(RadioDesktop, 0, 0);
  kindGrid->addWidget(RadioHeadless, 0, 1);

  auto* shortcuts = new QHBoxLayout;
  shortcuts->setContentsMargins(24, 0, 24, 0);
  shortcuts->addWidget(CheckDesktop);
  shortcuts->addWidget(CheckMenu);

  auto* infoRow = new QHBoxLayout;
  infoRow->addWidget(InfoIcon, 0, Qt::AlignTop);
  infoRow->addWidget(InfoText, 1);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(InstallButton);
  buttonRow->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addLayout(kindGrid);
  layout->addSpacing(10);
  layout->addWidget(Heading(QStringLiteral("Postavi ikonicu :"), this));
  layout->addLayout(shortcuts);
  layout->addSpacing(10);
  layout->addWidget(InfoHeading);
  layout->addWidget(InfoLine);
  layout->addLayout(infoRow);
  layout->addSpacing(10);
  layout->addLayout(buttonRow);
  // Only the width is fixed; the wrapped information text then sets how much height the layout
  // needs.
  setFixedWidth(420);

  // Moving from one kind to the other toggles both buttons, so the slot runs twice; it works from
  // the current state and not from the signal's argument, so the second run does no harm.
  connect(RadioDesktop, &QRadioButton::toggled, this, &SetupDialog::KindChanged);
  connect(RadioHeadless, &QRadioButton::toggled, this, &SetupDialog::KindChanged);
  connect(InstallButton, &QPushButton::clicked, this, &SetupDialog::InstallClicked);
  connect(OptionsIcon, &QToolButton::clicked, this, &SetupDialog::OptionsClicked);
  // The preselection was made before the signals were connected, so the boxes are brought into
  // line with it here.
  KindChanged();
}

// A ticked box counts even while it is disabled: with the headless kind chosen, both shortcut
// flags still come back true if their ticks were left on. Whoever uses the result has to look at
// the kind as well.
InstallChoices SetupDialog::Choices() const {
  InstallChoices choices = advanced_;
  choices.kind = RadioDesktop->isChecked()    ? InstallKind::Desktop
                 : RadioHeadless->isChecked() ? InstallKind::Headless
                                              : InstallKind::None;
  choices.desktopShortcut = CheckDesktop->isChecked();
  choices.menuShortcut = CheckMenu->isChecked();
  return choices;
}

// A till without a screen gets no shortcuts; the ticks wait in case the
// technician changes his mind.
void SetupDialog::KindChanged() {
  // Tests for headless and not for desktop, so the boxes are also usable while no kind is chosen.
  const bool shortcuts = !RadioHeadless->isChecked();
  CheckDesktop->setEnabled(shortcuts);
  CheckMenu->setEnabled(shortcuts);
}

void SetupDialog::InstallClicked() {
  if (Choices().kind == InstallKind::None) {
    QMessageBox::critical(this, QString::fromLatin1(kErrorCaption), QString::fromLatin1(kNothingChosenText));
    return;
  }
  accept();
}

void SetupDialog::OptionsClicked() {
  AdvancedOptionsDialog options(advanced_, this);
  // The whole value is taken over, including its kind and shortcut flags, which Choices()
  // overwrites anyway. After a cancel advanced_ stays as it was, and the next opening starts from
  // it again.
  if (options.exec() == QDialog::Accepted) advanced_ = options.Choices();
}

}  // namespace kalvento
