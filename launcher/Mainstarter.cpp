/*
 * Builds the launcher's window and turns key presses and panel clicks into program starts. Both
 * kinds of input meet in FormKeyPress, which closes the window or passes a digit to LaunchProgram.
 * That method takes the file name from the settings object, checks it, starts the program from the
 * Run folder, and ends in a log line and, on failure, a message box. The settings object has to
 * exist before the panels are built, since their captions come from it.
 */
#include "Mainstarter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "ContactAddresses.h"
#include "MDMsgDlgLayout.h"
#include "P00_framelogo.h"
#include "P00_log.h"
#include "ProgramStart.h"

namespace kalvento {
namespace {

const QColor kSkyBlue(135, 206, 235);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
constexpr QChar kEscape(0x1B);
constexpr const char* kTagProperty = "tag";

// The size is in pixels, not points, so text keeps its proportion to the fixed pixel geometry of
// the panels whatever the screen's resolution setting.
QFont Verdana(int pixels) {
  QFont font("Verdana");
  font.setPixelSize(pixels);
  return font;
}

QLabel* MakePanel(QWidget* parent, int number, const QRect& place, const QColor& background, const QColor& text,
                  int fontPixels, bool raised) {
  auto* panel = new QLabel(parent);
  panel->setObjectName("Panel" + QString::number(number));
  panel->setGeometry(place);
  panel->setAlignment(Qt::AlignCenter);
  // Titles come from a file that anyone at the till may edit: plain text only.
  panel->setTextFormat(Qt::PlainText);
  panel->setFont(Verdana(fontPixels));
  // A label does not paint its own background by default; without this the Window colour set below
  // would not show.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  panel->setPalette(palette);
  if (raised) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
  }
  return panel;
}

}  // namespace

TFormMainStarter::TFormMainStarter(MachineSettings machine, QWidget* parent) : QWidget(parent) {
  setObjectName("FormMainStarter");
  setWindowTitle(kCaption);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QPalette sky = palette();
  sky.setColor(QPalette::Window, kSkyBlue);
  setPalette(sky);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);

  // Read before the next line moves machine into the settings object; after that move its contents
  // can't be relied on.
  const ContactAddresses addresses = ContactAddresses::FromMachine(machine);
  ini_ = std::make_unique<IniStarter>(std::move(machine));

  focus_ = std::make_unique<FocusChannel>(kFocusName);
  // A failed listener is reported but not fatal: the window opens all the same, it just can't be
  // called to the front by a second start.
  if (!focus_->IsListening()) {
    std::cerr << "Pokretalnik: " << kFocusName << ": " << focus_->ErrorText() << std::endl;
  }
  connect(focus_.get(), &FocusChannel::FrontRequested, this, &TFormMainStarter::BringToFront);

  BuildPanels();
  Frame1 = new TFrame1(TFrame1::Layout::Launcher, addresses, this);
  Frame1->move(25, 485);

  // No decimal separators to set for the machine: the family's programs
  // here always write numbers with "." and no thousands separator.

  msgDlg_ = std::make_unique<TFormMDMsgDlg>(this);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the area left free by task bars. With 1920x1080 free at the origin,
    // the centre (959, 539) less the window's own (285, 261) puts the corner at (674, 278).
    move(screen->availableGeometry().center() - rect().center());
  }
}

TFormMainStarter::~TFormMainStarter() = default;

void TFormMainStarter::BuildPanels() {
  constexpr int kLeftColumn = 24;
  constexpr int kRightColumn = 298;
  constexpr int kFirstRow = 24;
  constexpr int kRowStep = 79;
  const QSize button(250, 60);
  for (int n = 1; n <= 10; ++n) {
    const bool left = n <= 5;
    const int row = left ? n - 1 : n - 6;
    // Panels 1 to 5 fill the left column, 6 to 10 the right. Panel 7 gets row 1, so it sits at x
    // 298, y 24 + 79 = 103.
    const QRect place(QPoint(left ? kLeftColumn : kRightColumn, kFirstRow + row * kRowStep), button);
    QLabel* panel = MakePanel(this, n, place, kNavy, kWhite, 19, true);
    const int tag = n % 10;  // the tenth panel is "0"
    panel->setProperty(kTagProperty, tag);
    const QString caption =
        tag == 0 ? QString("0. Kraj rada") : QString::number(n) + ". " + QString::fromStdString(ini_->ProgramTitle(n));
    // A title too long for its panel loses its end, never both sides.
    panel->setText(panel->fontMetrics().elidedText(caption, Qt::ElideRight, panel->contentsRect().width() - 8));
    if (panel->text() != caption) panel->setToolTip(caption);
    panel->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so the window watches the label's mouse events in eventFilter.
    // The two name plates below get neither filter nor tag, and so don't react.
    panel->installEventFilter(this);
    Panels[static_cast<std::size_t>(n - 1)] = panel;
  }
  Panels[10] = MakePanel(this, 11, QRect(298, 419, 150, 30), kRed, kWhite, 16, false);
  Panels[10]->setText("Pokretalnik");
  Panels[11] = MakePanel(this, 12, QRect(298, 449, 150, 20), kWhite, kNavy, 11, false);
  Panels[11]->setText("Kalvento Retail Solutions");

  Label1 = new QLabel("RS v3.1", this);
  Label1->setObjectName("Label1");
  Label1->setFont(Verdana(11));
  Label1->adjustSize();
  Label1->move(473, 445);
}

void TFormMainStarter::FormKeyPress(QChar key) {
  if (key == kEscape || key == '0') {
    close();
  } else if (key >= '1' && key <= '9') {
    LaunchProgram(key.digitValue());
  }
}

// Relies on a tag from 0 to 9: tag 7 becomes the character "7", while a larger one would give a
// character that is no digit.
void TFormMainStarter::PanelClick(int tag) { FormKeyPress(QChar('0' + tag)); }

void TFormMainStarter::LaunchProgram(int n) {
  const std::string file = ini_->ProgramFile(n);
  if (file.empty()) return;
  const std::string runDir = ini_->RunDir();  // the machine settings are read afresh
  const std::string fullName = runDir + "/" + file;
  const std::string button = "Dugme " + std::to_string(n) + ": ";
  // Only a program of the Run folder, whatever STARTER.INI says.
  std::string parameter = fullName;
  // The name is checked before the disk is searched, so a refused name is neither looked up nor
  // started.
  if (!IsRunFolderName(file)) {
    WriteLog(button + fullName + " nije pokrenut: ime ne sme da vodi van foldera Run");
  } else if (const auto found = FindProgram(fullName); !found) {
    WriteLog(button + fullName + " nije pokrenut: " + std::strerror(ENOENT));
  } else {
    std::string why;
    if (const auto started = StartProgram(*found, runDir, &why)) {
      // Set on success alone; after a failed start LastStartedProcess still gives the earlier
      // program.
      lastStarted_ = started;
      WriteLog(button + *found + " pokrenut (pid " + std::to_string(*started) + ")");
      return;
    }
    WriteLog(button + *found + " nije pokrenut: " + why);
    // The file is there: "not installed" alone would send the operator
    // looking for the wrong fault.
    parameter = *found + "\n\nNije pokrenut: " + why;
  }
  // Reached by all three failures, as a successful start has returned above. The first two show
  // the plain path, the third adds the reason.
  msgDlg_->ShowMessageDlg(kMsgNotInstalled, parameter, static_cast<int>(MDMsgKind::Warning), true, false, true);
}

std::string TFormMainStarter::LogPath() const {
  const std::string root = ini_->ReadRegistryValue("Local_Install_Dir");
  // Without this test an unset root would yield "/Logs/..." at the top of the file system.
  return root.empty() ? std::string() : root + "/Logs/" + kLogName;
}

void TFormMainStarter::WriteLog(const std::string& line) const {
  Log log;
  log.FileName = LogPath();
  log.Write(line);
}

void TFormMainStarter::BringToFront() {
  // Clears the minimized bit alone, so other window states survive.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  // A message waiting for the operator stays on top of the window.
  if (msgDlg_->isVisible()) {
    msgDlg_->raise();
    msgDlg_->activateWindow();
  }
  emit BroughtToFront();
}

void TFormMainStarter::keyPressEvent(QKeyEvent* event) {
  // A held key repeats: it would start the same program again and again.
  if (event->isAutoRepeat()) return;
  // Esc is matched by key code and the rest by the typed text, so digits from the main row and the
  // number pad act alike. Keys without a single character, such as the arrows, go to the base
  // class.
  if (event->key() == Qt::Key_Escape) {
    FormKeyPress(kEscape);
  } else if (event->text().size() == 1) {
    FormKeyPress(event->text().front());
  } else {
    QWidget::keyPressEvent(event);
  }
}

bool TFormMainStarter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* release = static_cast<QMouseEvent*>(event);
    const auto* panel = qobject_cast<QLabel*>(watched);
    // A click counts where the button comes up over the panel it went down on.
    if (release->button() == Qt::LeftButton && panel != nullptr &&
        panel->rect().contains(release->position().toPoint())) {
      PanelClick(panel->property(kTagProperty).toInt());
      // Consumes the release, so the label doesn't handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kalvento
