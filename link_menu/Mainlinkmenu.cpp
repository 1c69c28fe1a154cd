#include "Mainlinkmenu.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QUrl>
#include <filesystem>

#include "LinkPresence.h"
#include "MenuActions.h"
#include "MenuError.h"
#include "MenuMessages.h"
#include "MenuPanel.h"
#include "PhysicalKeys.h"

namespace kalvento {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kColumnLefts[] = {32, 358, 685};
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 55;
// A panel's top is 100 + row * 62, which leaves 7 pixels between panels 55 high. The lowest, row 9
// of the third column, spans 658 to 713 and stays above the version label at 732.
constexpr int kFirstRowTop = 100;
constexpr int kRowStep = 62;

// The keys FormKeyDown runs Execute for; digits come through FormKeyPress.
bool IsExecuteLetter(int key) {
  // Qt's codes for letter keys are the upper-case characters whatever Shift or Caps Lock say, so
  // "k" and "K" both arrive as Key_K.
  switch (key) {
    case Qt::Key_A:
    case Qt::Key_B:
    case Qt::Key_C:
    case Qt::Key_D:
    case Qt::Key_F:
    case Qt::Key_J:
    case Qt::Key_K:
    case Qt::Key_L:
    case Qt::Key_M:
    case Qt::Key_P:
    case Qt::Key_R:
    case Qt::Key_S:
      return true;
    default:
      return false;
  }
}

QLabel* TitleLabel(const QString& text, QWidget* parent, const QColor& background, const QColor& foreground,
                   const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setLineWidth(2);
  label->setAlignment(Qt::AlignCenter);
  QFont font = parent->font();
  font.setPointSize(20);
  font.setBold(true);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::WindowText, foreground);
  label->setPalette(colours);
  // Without this the label would not paint the Window colour set in its palette.
  label->setAutoFillBackground(true);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TFormMainLinkMenu::TFormMainLinkMenu(MachineSettings machine, const Clock& clock, SendTimings timings, QWidget* parent)
    : QWidget(parent), machine_(std::move(machine)) {
  setObjectName("FormMainLinkMenu");
  setWindowTitle(kCaption);
  QFont font("Verdana");
  font.setPointSize(12);
  setFont(font);
  setFixedSize(kWidth, kHeight);
  // Keys go to the window itself: its panels never take the focus.
  setFocusPolicy(Qt::StrongFocus);

  TitlePanel = TitleLabel("Brovinta menu", this, QColor(0xC0, 0x00, 0x00), Qt::white,
                          QRect(kColumnLefts[0], 20, kColumnLefts[1] + kPanelWidth - kColumnLefts[0], 60));
  TitlePanel->setObjectName("TitlePanel");
  CompanyPanel = TitleLabel("Kalvento Retail Solutions", this, Qt::white, QColor(0x80, 0x00, 0x00),
                            QRect(kColumnLefts[2], 20, kPanelWidth, 60));
  CompanyPanel->setObjectName("CompanyPanel");
  QFont companyFont = CompanyPanel->font();
  companyFont.setPointSize(14);
  CompanyPanel->setFont(companyFont);

  QFont panelFont = font;
  panelFont.setBold(true);
  for (const MenuPanelEntry& entry : MenuPanelTable()) {
    auto* panel =
        new MenuPanel(QString::fromUtf8(entry.caption.data(), static_cast<qsizetype>(entry.caption.size())), this);
    panel->setObjectName(QString("Panel%1").arg(entry.key));
    panel->setFont(panelFont);
    panel->setGeometry(kColumnLefts[entry.column], kFirstRowTop + entry.row * kRowStep, kPanelWidth, kPanelHeight);
    if (IsNoActionKey(entry.key)) panel->setCursor(Qt::ArrowCursor);
    connect(panel, &MenuPanel::Clicked, this, &TFormMainLinkMenu::PanelClick);
    panels_.push_back(panel);
  }

  VersionLabel = new QLabel("RS v7.4", this);
  VersionLabel->setObjectName("VersionLabel");
  VersionLabel->adjustSize();
  VersionLabel->move(kColumnLefts[0], kHeight - 36);

  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  if (!LinkRunning()) throw MenuError(kLinkNotStarted);
  sendCmd_ = new TFormSendCmd(machine_, clock, timings, this);
}

bool TFormMainLinkMenu::LinkRunning() { return kalvento::LinkRunning(); }

MenuPanel* TFormMainLinkMenu::PanelFor(QChar key) const {
  // The match is case-sensitive and goes by the caption, so captions must keep their upper-case
  // key in front: 'M' finds "M. Status printera".
  for (MenuPanel* panel : panels_) {
    if (panel->text().startsWith(key)) return panel;
  }
  return nullptr;
}

template <typename Handler>
void TFormMainLinkMenu::Guarded(Handler handler) {
  // The handlers are called from Qt's event loop, which exceptions must not cross. Catching
  // std::exception takes in MenuError and the library's own failures alike.
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowError(this, failure.what());
  }
}

void TFormMainLinkMenu::PanelClick(MenuPanel* panel) {
  const QString caption = panel->text();
  if (caption.isEmpty()) return;
  const char key = caption.at(0).toLatin1();
  if (IsNoActionKey(key)) return;
  if (key == 'X') {
    close();
  } else if (key == 'E') {
    Guarded([&] { OpenLinkLog(); });
  } else {
    Guarded([&] { Execute(key, caption); });
  }
}

void TFormMainLinkMenu::ExecuteFor(QChar key) {
  const MenuPanel* panel = PanelFor(key);
  const QString caption = panel != nullptr ? panel->text() : QString();
  Guarded([&] { Execute(key.toLatin1(), caption); });
}

void TFormMainLinkMenu::FormKeyPress(QChar key) {
  if (key == QChar(0x1B)) {
    close();
  } else if (key >= '1' && key <= '8') {
    ExecuteFor(key);
  }
}

bool TFormMainLinkMenu::FormKeyDown(int key) {
  // The letter codes equal their characters, so the code can be used as the key directly: Key_K is
  // 0x4B, 'K'.
  if (IsExecuteLetter(key)) {
    ExecuteFor(QChar(key));
    return true;
  }
  switch (key) {
    case Qt::Key_E:
      Guarded([&] { OpenLinkLog(); });
      return true;
    case Qt::Key_X:
    case Qt::Key_Escape:
      close();
      return true;
    default:
      return false;
  }
}

void TFormMainLinkMenu::keyPressEvent(QKeyEvent* event) {
  // Letters by the key, so that a Cyrillic layout works as well.
  const int letter = LetterKey(*event);
  if (FormKeyDown(letter != 0 ? letter : event->key())) return;
  const QString text = event->text();
  if (text.size() == 1) FormKeyPress(text.at(0));
}

void TFormMainLinkMenu::Execute(char key, const QString& caption) {
  // Tested for each action, since the link may have stopped after the window opened.
  if (!LinkRunning()) throw MenuError(kLinkNotStarted);
  sendCmd_->Run(key, caption);
  // Run returns only once the dialog is closed, so the request read here belongs to the action
  // just finished.
  if (sendCmd_->EndRequested()) close();
}

void TFormMainLinkMenu::OpenLinkLog() {
  const std::string root = machine_.Kalvento("Local_Install_Dir");
  if (root.empty()) throw MenuError(kNoInstallRoot);
  const std::string path = root + "/Logs/LINK_log.txt";
  // With an error_code the test gives false instead of throwing, so an unreadable folder ends in
  // the same message as a missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw MenuError("Ne postoji file: " + path);
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
    throw MenuError("Ne moze se otvoriti " + path);
  }
}

}  // namespace kalvento
