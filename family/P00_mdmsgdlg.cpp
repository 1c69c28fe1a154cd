/*
 * Shows a modal dialog for one numbered message with a parameter text, an icon and a choice of
 * buttons. The constructor builds the widgets once; ShowMessageDlg stores texts and choices in
 * them and in members, then runs exec, whose show event has FormShow measure the labels and place
 * everything. Keys come in through the event filter on the buttons or through keyPressEvent, and
 * both ask FormKeyPress first. Accepting or rejecting ends exec, and that result becomes the
 * return value.
 */
#include "P00_mdmsgdlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "MDMsgCatalogue.h"
#include "MDMsgDlgLayout.h"

namespace kalvento {
namespace {

constexpr int kCaptionOffset = 1000;
const QColor kSkyBlue(135, 206, 235);

// The icon starts hidden; FormShow later reveals at most one of the four, according to the kind.
QLabel* MakeIcon(QWidget* parent, const char* name, QStyle::StandardPixmap picture) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(name);
  icon->setFixedSize(kMDMsgIconSize, kMDMsgIconSize);
  icon->setPixmap(parent->style()->standardIcon(picture).pixmap(kMDMsgIconSize, kMDMsgIconSize));
  icon->hide();
  return icon;
}

QLabel* MakeTextLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Parameters are paths and texts from files: never read them as markup.
  label->setTextFormat(Qt::PlainText);
  // Without wrapping, adjustSize gives the text's natural width, which the layout is computed
  // from.
  label->setWordWrap(false);
  return label;
}

}  // namespace

TFormMDMsgDlg::TFormMDMsgDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("FormMDMsgDlg");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  QFont font("Verdana");
  font.setPointSize(10);
  setFont(font);
  QPalette sky = palette();
  sky.setColor(QPalette::Window, kSkyBlue);
  setPalette(sky);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  LabelMsg = MakeTextLabel(GroupBox1, "LabelMsg");
  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  Label1 = new QLabel("#1", GroupBox2);
  Label1->setObjectName("Label1");
  Label1->move(16, 24);
  LabelPar = MakeTextLabel(GroupBox2, "LabelPar");

  ImageInfo = MakeIcon(this, "ImageInfo", QStyle::SP_MessageBoxInformation);
  ImageWarn = MakeIcon(this, "ImageWarn", QStyle::SP_MessageBoxWarning);
  ImageConf = MakeIcon(this, "ImageConf", QStyle::SP_MessageBoxQuestion);
  ImageErr = MakeIcon(this, "ImageErr", QStyle::SP_MessageBoxCritical);

  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn1->resize(kMDMsgButtonWidth, kMDMsgButtonHeight);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  BitBtn2 = new QPushButton("Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->resize(kMDMsgButtonWidth, kMDMsgButtonHeight);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // Keys reach the dialog before the button that has the focus.
  BitBtn1->installEventFilter(this);
  BitBtn2->installEventFilter(this);
}

QString TFormMDMsgDlg::MessageText(int n) const { return QString::fromUtf8(MDMsgCatalogue::Text(n)); }

bool TFormMDMsgDlg::ShowMessageDlg(int n, const std::string& parameter, int kind, bool withOk, bool withCancel,
                                   bool okFocused) {
  // Widening to long long before the addition keeps a number near the top of int from overflowing;
  // message 103 gives "MSG - 1103".
  setWindowTitle("MSG - " + QString::number(static_cast<long long>(n) + kCaptionOffset));
  LabelMsg->setText(MessageText(n));
  LabelPar->setText(QString::fromStdString(parameter));
  hasParameter_ = true;
  kind_ = kind;
  withOk_ = withOk;
  withCancel_ = withCancel;
  okFocused_ = okFocused;
  // Texts and choices must be set by now, because exec triggers the show event that lays them out.
  return exec() == QDialog::Accepted;
}

void TFormMDMsgDlg::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormMDMsgDlg::FormShow() {
  // The dialog is reused, so the labels may still have the previous message's geometry; both go
  // back to natural size first. For a message of 200 x 20 and a parameter of 300 x 20, the message
  // widens to 260, the client width is max(292, 364) = 364 and its height 136 + 30 + 32 = 198.
  LabelMsg->adjustSize();
  LabelPar->adjustSize();
  const MDMsgDlgLayout layout =
      LayOutMDMsgDlg({LabelMsg->size(), LabelPar->size(), hasParameter_, withOk_, withCancel_});
  LabelMsg->setGeometry(layout.messageLabel);
  GroupBox1->setGeometry(layout.groupBox1);
  GroupBox2->setVisible(layout.groupBox2Visible);
  LabelPar->setGeometry(layout.parameterLabel);
  GroupBox2->setGeometry(layout.groupBox2);
  setFixedSize(layout.client);

  QLabel* const icons[] = {ImageInfo, ImageWarn, ImageConf, ImageErr};
  for (int k = 0; k < 4; ++k) {
    icons[k]->move(layout.icon);
    // This also hides the icon of the previous message; a kind outside 0 to 3 matches none.
    icons[k]->setVisible(k == kind_);
  }

  BitBtn1->setVisible(layout.okVisible);
  BitBtn2->setVisible(layout.cancelVisible);
  BitBtn1->setGeometry(layout.ok);
  BitBtn2->setGeometry(layout.cancel);
  switch (MDMsgFocusedButton(withOk_, withCancel_, okFocused_)) {
    case MDMsgFocus::Ok:
      BitBtn1->setFocus();
      break;
    case MDMsgFocus::Cancel:
      BitBtn2->setFocus();
      break;
    case MDMsgFocus::None:
      // With neither button shown the dialog itself takes the focus, so a typed key reaches
      // keyPressEvent and can still close it.
      setFocus();
      break;
  }
}

// Keys without text, such as Shift or the arrows, are left to normal handling.
bool TFormMDMsgDlg::FormKeyPress(const QKeyEvent& event) {
  // With Cancel shown the buttons decide (Enter the focused one, Esc Cancel).
  // Without it any typed key confirms; a held key repeating does not, so a
  // key still held from before the dialog cannot dismiss it unseen.
  if (withCancel_ || event.text().isEmpty() || event.isAutoRepeat()) return false;
  accept();
  return true;
}

bool TFormMDMsgDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps a key that closed the dialog from also reaching the focused button.
  if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<const QKeyEvent&>(*event))) return true;
  return QDialog::eventFilter(watched, event);
}

void TFormMDMsgDlg::keyPressEvent(QKeyEvent* event) {
  // A key the button ignored arrives here after the filter and gets the same answer again; QDialog
  // then handles Enter and Esc.
  if (FormKeyPress(*event)) return;
  QDialog::keyPressEvent(event);
}

}  // namespace kalvento
