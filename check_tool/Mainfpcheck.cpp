#include "Mainfpcheck.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "ContactAddresses.h"
#include "P00_framelogo.h"
#include "P00_msgform.h"
#include "ScanReports.h"

namespace kalvento {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);

QLabel* Panel(QWidget* parent, const char* name, const QString& caption, const QColor& text, const QColor& background,
              int pixelSize) {
  auto* panel = new QLabel(caption, parent);
  panel->setObjectName(name);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(2);
  // A label does not paint its own background by default; without this the palette's Window colour
  // set below would not show.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Window, background);
  panel->setPalette(palette);
  QFont font = panel->font();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  panel->setFont(font);
  return panel;
}

// Marks a scan as running and keeps operator input away from the window
// until it ends, whatever happens inside it. The wait cursor is the window's
// own: the boxes shown during the scan keep the ordinary one.
class ScanGuard {
 public:
  ScanGuard(bool& scanning, QWidget* window, QWidget* action) : scanning_(scanning), window_(window), action_(action) {
    scanning_ = true;
    // A filter on the application object sees events for every widget of this thread, child
    // widgets included, so eventFilter must itself pick out those meant for this window.
    QCoreApplication::instance()->installEventFilter(window_);
    window_->setCursor(Qt::WaitCursor);
    action_->setCursor(Qt::WaitCursor);
  }
  ~ScanGuard() {
    action_->setCursor(Qt::PointingHandCursor);
    window_->unsetCursor();
    QCoreApplication::instance()->removeEventFilter(window_);
    scanning_ = false;
  }
  ScanGuard(const ScanGuard&) = delete;
  ScanGuard& operator=(const ScanGuard&) = delete;

 private:
  bool& scanning_;
  QWidget* const window_;
  QWidget* const action_;
};

bool IsOperatorInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    // Close is on the list because closing the window while the scan's pump handles events would
    // interrupt a scan still on the call stack.
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

TFormFPCheck::TFormFPCheck(CheckToolEdition edition, MachineSettings machine, QWidget* parent)
    : QWidget(parent), edition_(edition), machine_(std::move(machine)) {
  setObjectName("FormFPCheck");
  setWindowTitle(kCaption);
  QFont font("Verdana");
  font.setPointSize(9);
  setFont(font);
  // A single border that cannot be resized: no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  BuildPanels();

  formMsg_ = new TFormMsg(this);
  operator_ = std::make_unique<MsgFormOperator>(*formMsg_);
  // While the line waits for a port, the window repaints; operator input is
  // dropped meanwhile (eventFilter), so nothing else reaches the printer.
  printer_ = std::make_unique<CheckToolPrinter>(machine_, *operator_, [this] { PumpDuringScan(); });
  focus_ = std::make_unique<FocusListener>(FocusName(edition_), [this] { BringToFront(); });
}

// The members are destroyed before the QWidget base deletes its children, so the printer side and
// the operator are gone while the message window they borrow still exists.
TFormFPCheck::~TFormFPCheck() = default;

void TFormFPCheck::BuildPanels() {
  const bool full = edition_ == CheckToolEdition::Full;
  Panel2 = Panel(this, "Panel2", "Proveravac", kWhite, kNavy, 16);
  Panel2->setGeometry(16, 12, 212, 36);
  Panel3 = Panel(this, "Panel3", "Kalvento solution", kNavy, kWhite, 16);
  Panel3->setGeometry(244, 12, 212, 36);
  Panel1 = Panel(this, "Panel1", full ? "Proverite vezu sa FP-550 i Display" : "Proveri vezu sa FP550", kNavy,
                 palette().color(QPalette::Button), 15);
  Panel1->setGeometry(16, 58, 440, 56);
  Panel1->setCursor(Qt::PointingHandCursor);
  Panel1->installEventFilter(this);

  // Below Panel1, left of the contact frame: how far a scan is, and its end.
  LabelProgress = new QLabel(this);
  LabelProgress->setObjectName("LabelProgress");
  LabelProgress->setTextFormat(Qt::PlainText);
  LabelProgress->setGeometry(16, 122, 220, 24);
  QPalette progressColours = LabelProgress->palette();
  progressColours.setColor(QPalette::WindowText, kNavy);
  LabelProgress->setPalette(progressColours);
  LabelProgress->hide();
  ButtonCancel = new QPushButton("Prekini (Esc)", this);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setGeometry(16, 150, 120, 28);
  ButtonCancel->setFocusPolicy(Qt::NoFocus);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormFPCheck::CancelScan);
  ButtonCancel->hide();
  if (full) {
    Frame1 = new TFrame1(TFrame1::Layout::CheckTool, ContactAddresses::FromMachine(machine_), this);
    Frame1->move(kClientWidth - 16 - TFrame1::kCheckToolWidth, 120);
  } else {
    LabelVersion = new QLabel("RS v1.3", this);
    LabelVersion->setObjectName("LabelVersion");
    QPalette palette = LabelVersion->palette();
    palette.setColor(QPalette::WindowText, kNavy);
    LabelVersion->setPalette(palette);
    LabelVersion->adjustSize();
    LabelVersion->move(kClientWidth - 16 - LabelVersion->width(), kClientHeight - 12 - LabelVersion->height());
  }
}

void TFormFPCheck::showEvent(QShowEvent* event) {
  // Only the first show centres the window, so a later show, such as the one in BringToFront,
  // leaves it where the operator moved it.
  if (!centred_) {
    if (const QScreen* screen = this->screen()) {
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    centred_ = true;
  }
  QWidget::showEvent(event);
}

ScanResult TFormFPCheck::Panel1Click() {
  if (scanning_) return {};
  ScanResult result;
  {
    ScanGuard guard(scanning_, this, Panel1);
    cancelRequested_ = false;
    ButtonCancel->show();
    BoxScanReport boxes(this, [this](const std::string& port, int step, int steps) {
      probingText_ = ProbingText(port, step, steps);
      onThisPort_.start();
      shownSeconds_ = -1;
      ShowProgress();
    });
    PortScan scan(printer_->FP(), printer_->ComPortFiskal(), machine_, printer_->Terminate(), boxes);
    scan.ScanOnly(onlyPort_);
    result = scan.ScanPorts();
    ButtonCancel->hide();
    LabelProgress->hide();
  }
  if (printer_->Terminate().Requested()) {
    // The printer was lost while it was asked about the display; the error
    // box has said so. (Closing the window first would end the loop with 0.)
    QCoreApplication::exit(1);
  }
  return result;
}

void TFormFPCheck::CancelScan() {
  if (scanning_) cancelRequested_ = true;
}

void TFormFPCheck::ShowProgress() {
  // The seconds on this port: a device that babbles keeps a probe for minutes.
  const int seconds = onThisPort_.isValid() ? static_cast<int>(onThisPort_.elapsed() / 1000) : 0;
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  LabelProgress->setText(QString::fromStdString(probingText_) +
                         (seconds > 0 ? QString(" %1 s").arg(seconds) : QString()));
  LabelProgress->show();
}

void TFormFPCheck::PumpDuringScan() {
  QCoreApplication::processEvents();
  if (!scanning_) return;
  // Out of the printer exchange, up to the scan, which lists what it found.
  if (cancelRequested_) throw ScanCancelled();
  ShowProgress();
}

void TFormFPCheck::BringToFront() {
  // Calling show() alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

bool TFormFPCheck::IsInputToThisWindow(QObject* watched, const QEvent* event) const {
  // The widget test also makes the cast below valid, since an application-wide filter receives
  // events for objects of other kinds too.
  if (!IsOperatorInput(event->type()) || !watched->isWidgetType()) return false;
  // The boxes and the message window are windows of their own; they stay usable.
  return static_cast<const QWidget*>(watched)->window() == this;
}

bool TFormFPCheck::eventFilter(QObject* watched, QEvent* event) {
  if (scanning_ && IsInputToThisWindow(watched, event)) {
    // Only the way out of the scan: its button, or Escape.
    if (watched == ButtonCancel && event->type() != QEvent::Close) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      CancelScan();
    }
    event->ignore();
    return true;
  }
  if (watched == Panel1 && event->type() == QEvent::MouseButtonRelease) {
    const auto* release = static_cast<QMouseEvent*>(event);
    if (release->button() == Qt::LeftButton && Panel1->rect().contains(release->position().toPoint())) {
      Panel1Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kalvento
