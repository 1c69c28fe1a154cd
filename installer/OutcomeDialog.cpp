/*
 * Builds the closing dialog from a finished InstallOutcome: an icon beside a bold text, with a
 * centred OK button below. The outcome is read only during construction, so it need not outlive
 * the dialog.
 */
#include "OutcomeDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kalvento {

OutcomeDialog::OutcomeDialog(const InstallOutcome& outcome, QWidget* parent)
    : QDialog(parent),
      Icon(new QLabel(this)),
      Text(new QLabel(QString::fromStdString(outcome.ClosingText()), this)),
      OkButton(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QString::fromLatin1(kSetupCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Icon->setObjectName(QStringLiteral("1016"));
  Text->setObjectName(QStringLiteral("1015"));
  OkButton->setObjectName(QStringLiteral("1"));
  // Status 0 is also the case in which ClosingText() gives the success text, so icon and text
  // agree; warnings alone already bring the warning icon.
  const bool complete = outcome.ExitStatus() == 0;
  Icon->setPixmap(
      style()->standardIcon(complete ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  QFont font = Text->font();
  font.setBold(true);
  Text->setFont(font);
  // Enter presses this button.
  OkButton->setDefault(true);
  OkButton->setMinimumWidth(90);

  auto* message = new QHBoxLayout;
  message->addWidget(Icon, 0, Qt::AlignVCenter);
  message->addSpacing(8);
  message->addWidget(Text, 1, Qt::AlignVCenter);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(OkButton);
  buttonRow->addStretch();

  // Installed on the dialog itself, this layout takes ownership of the two rows added to it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 12);
  layout->addLayout(message);
  layout->addSpacing(12);
  layout->addLayout(buttonRow);

  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kalvento
