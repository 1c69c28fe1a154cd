/*
 * Turns a menu key into link commands and waits for the link's answer, in one modal dialog that is
 * reused from action to action. Prepare must run before the dialog is shown: it stores the key on
 * which the controls, the first focus, the commands and the handling of the answer all depend. A
 * confirmation, by button or F10, ends in ActionPotvrdiExecute, which gets the commands from
 * BuildCommands, checks that the link runs and hands them to SendAndWait. Keys arrive through an
 * event filter that sits on the controls and, while the dialog is visible, on the whole
 * application.
 */
#include "P40_sendcmd.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>

#include "BusyWait.h"
#include "LinkPresence.h"
#include "MenuActions.h"
#include "MenuError.h"
#include "MenuMessages.h"
#include "ReportPeriods.h"

namespace kalvento {
namespace {

constexpr int kWidth = 400;
constexpr int kCompactHeight = 280;
constexpr int kTallHeight = 325;
constexpr int kCompactButtonTop = 160;
constexpr int kTallButtonTop = 225;
constexpr int kFirstYear = 2000;
// The list runs to 2029 at least, and on to the current year.
constexpr int kLastListedYear = 2029;
// The period texts carry two digits of the year, which the printer reads
// as 2000 to 2099.
constexpr int kLastPrinterYear = 2099;
// What of a free command's text the link uses.
constexpr int kFreeTextLength = 40;
// A control placed right of another keeps this gap.
constexpr int kGap = 5;

const char* const kMonths[] = {"JANUAR", "FEBRUAR", "MART",      "APRIL",   "MAJ",      "JUN",
                               "JUL",    "AVGUST",  "SEPTEMBAR", "OKTOBAR", "NOVEMBAR", "DECEMBAR"};
const char* const kImpulses[] = {"5", "10", "15", "20", "25", "30", "40", "50"};
// An index into kImpulses, and so also the button's id in its group; not a duration.
constexpr int kPresetImpulse = 1;  // "10"

// Called from the constructor's initializer list, ahead of the exchange that needs the root, so a
// missing root throws before any widget is made.
std::string RequireInstallRoot(const MachineSettings& machine) {
  std::string root = machine.Kalvento("Local_Install_Dir");
  if (root.empty()) throw MenuError(kNoInstallRoot);
  return root;
}

// Reads the control's geometry as it is now, so the control needs its final place and width before
// its neighbour is placed.
int RightOf(const QWidget* control) { return control->x() + control->width() + kGap; }

QFont SizedFont(const QFont& base, int pointSize, bool bold = false) {
  QFont font = base;
  font.setPointSize(pointSize);
  font.setBold(bold);
  return font;
}

QFont Bold(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

QDate Today(const Clock& clock) {
  const LocalTime now = clock.Now();
  return QDate(now.year, now.month, now.day);
}

// Whole numbers as the platform converts them; the field takes digits only,
// so what fails here is an empty field.
int ToInteger(const QString& text) {
  bool ok = false;
  // Base 10, so leading zeros do not matter: "007" gives 7.
  const int value = text.toInt(&ok);
  if (!ok) throw MenuError("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

// Digits only, for text that reaches a numeric field other than by typing.
class DigitsOnly final : public QValidator {
 public:
  using QValidator::QValidator;
  // Empty input skips the loop and is Acceptable, so a field can be cleared. One wrong character
  // makes the whole text Invalid: pasting "12,5" into an empty field changes nothing.
  State validate(QString& input, int&) const override {
    for (const QChar c : input) {
      if (c < '0' || c > '9') return Invalid;
    }
    return Acceptable;
  }
};

// Keeps the waiting flag true for one wait, whatever way it ends.
class WaitingFlag {
 public:
  explicit WaitingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~WaitingFlag() { flag_ = false; }
  // No copies: the destructor of a copy would clear the flag while the original still waits.
  WaitingFlag(const WaitingFlag&) = delete;
  WaitingFlag& operator=(const WaitingFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// The initializers run in the order the members are declared, and they need it: machine_ first,
// then the root read from it, then exchange_, which takes both. The clock is kept by reference and
// must outlive the dialog.
TFormSendCmd::TFormSendCmd(MachineSettings machine, const Clock& clock, SendTimings timings, QWidget* parent)
    : QDialog(parent),
      machine_(std::move(machine)),
      clock_(clock),
      timings_(timings),
      installRoot_(RequireInstallRoot(machine_)),
      exchange_(installRoot_, machine_.AnsiCodePage(), clock_) {
  setObjectName("FormSendCmd");
  setModal(true);
  QFont font("Verdana");
  font.setPixelSize(13);
  setFont(font);
  // Only a starting size; Prepare sets the height for each action.
  setFixedSize(kWidth, 293);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(23, 8, 369, 81);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  // Without focus the text takes no keys and no place in the Tab order.
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setContextMenuPolicy(Qt::NoContextMenu);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The longest text (the display test, five lines) fills the box exactly.
  Memo1->document()->setDocumentMargin(1);
  Memo1->setFont(Bold(font));
  Memo1->setStyleSheet("QPlainTextEdit { color: #800000; background: palette(window); }");

  ActionPotvrdi = new QAction("POTVRDI (F10)", this);
  ActionPotvrdi->setObjectName("ActionPotvrdi");
  ActionOdustani = new QAction("ODUSTANI (ESC)", this);
  ActionOdustani->setObjectName("ActionOdustani");
  connect(ActionPotvrdi, &QAction::triggered, this, &TFormSendCmd::ActionPotvrdiExecute);
  connect(ActionOdustani, &QAction::triggered, this, &TFormSendCmd::ActionOdustaniExecute);

  // The click only triggers the action, and the action's slot does the work. The top given here is
  // provisional, as Prepare moves both buttons for each action.
  const auto makeButton = [&](QAction* action, const char* name, int left, QStyle::StandardPixmap icon) {
    auto* button = new QPushButton(action->text(), this);
    button->setObjectName(name);
    button->setGeometry(left, kCompactButtonTop, 160, 50);
    button->setFont(Bold(font));
    button->setIcon(style()->standardIcon(icon));
    // Enter confirms nothing from a field, so no button is drawn as the
    // default one; Enter on a focused button presses it (eventFilter).
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    Preview(button);
    return button;
  };
  BitBtn1 = makeButton(ActionPotvrdi, "BitBtn1", 18, QStyle::SP_DialogApplyButton);
  BitBtn2 = makeButton(ActionOdustani, "BitBtn2", 227, QStyle::SP_DialogCancelButton);

  WaitLabel = new QLabel(this);
  WaitLabel->setObjectName("WaitLabel");
  WaitLabel->setTextFormat(Qt::PlainText);
  WaitLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WaitLabel->setFont(Bold(font));
  WaitLabel->setStyleSheet("QLabel { color: #800000; }");
  WaitLabel->hide();
}

// exec() runs its own event loop until the dialog is closed. The object lives on after that, so
// the caller can still ask EndRequested() and LastCommandId().
void TFormSendCmd::Run(char key, const QString& caption) {
  Prepare(key, caption);
  exec();
}

// The old controls go before the new ones are made, because the same member pointers and lists are
// filled again. endRequested_ is cleared here, so it must be read before the next action is
// prepared.
void TFormSendCmd::Prepare(char key, const QString& caption) {
  key_ = key;
  endRequested_ = false;
  DestroyDynamicControls();
  setWindowTitle(caption);
  Memo1->clear();

  const bool tall = LayoutFor(key) == DialogLayout::Tall;
  const int buttonTop = tall ? kTallButtonTop : kCompactButtonTop;
  BitBtn1->move(BitBtn1->x(), buttonTop);
  BitBtn2->move(BitBtn2->x(), buttonTop);
  setFixedSize(kWidth, tall ? kTallHeight : kCompactHeight);
  // height() is already the new one, as setFixedSize has resized the dialog. Compact gives top 214
  // and height 280 - 160 - 56 = 64; tall gives top 279 and height 325 - 225 - 56 = 44.
  WaitLabel->setGeometry(18, buttonTop + 54, kWidth - 36, height() - buttonTop - 56);
  WaitLabel->hide();

  Memo1->setPlainText(QString::fromUtf8(ConfirmationText(key)).replace("\r\n", "\n"));
  CreateControls(key);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
}

// The plain pointers are dropped first, since they would dangle after the deletes; the QPointer
// members turn null by themselves. The button group needs no delete of its own, because
// ImpulseGroup is its parent.
void TFormSendCmd::DestroyDynamicControls() {
  numericFields_.clear();
  impulseButtons_ = nullptr;
  for (QPointer<QWidget>& control : dynamicControls_) delete control.data();
  dynamicControls_.clear();
}

// Records the label for deletion itself, so callers must not add it to their list of created
// controls.
QLabel* TFormSendCmd::AddLabel(const QString& text, int left, int top, int pointSize) {
  auto* label = new QLabel(text, this);
  label->setFont(SizedFont(font(), pointSize));
  label->move(left, top);
  // An empty label takes no room, so the field right of it starts 5 pixels in.
  label->resize(text.isEmpty() ? 0 : label->sizeHint().width(), label->sizeHint().height());
  label->show();
  dynamicControls_.emplace_back(label);
  return label;
}

// Unlike AddLabel, leaves the field unrecorded: the caller must put it in its created list, or it
// would stay behind when the next action is prepared. Being in numericFields_ is what makes
// eventFilter pass the field's keys to KeyPressNumeric.
QLineEdit* TFormSendCmd::AddNumericField(int left, int top, int width, int pointSize) {
  auto* field = new QLineEdit(this);
  field->setFont(SizedFont(font(), pointSize, true));
  field->setGeometry(left, top, width, field->sizeHint().height());
  // The key filter covers typing; pasting and dropping go past it, so the
  // validator holds the same rule for them.
  field->setValidator(new DigitsOnly(field));
  field->setContextMenuPolicy(Qt::NoContextMenu);
  field->setDragEnabled(false);
  field->setAcceptDrops(false);
  numericFields_.push_back(field);
  return field;
}

void TFormSendCmd::CreateControls(char key) {
  std::vector<QWidget*> created;
  switch (key) {
    case '3': {
      QLabel* label = AddLabel("Izaberite mesec", 18, 102, 12);
      MonthBox = new QComboBox(this);
      MonthBox->setObjectName("MonthBox");
      MonthBox->setFont(SizedFont(font(), 12, true));
      for (const char* month : kMonths) MonthBox->addItem(month);
      MonthBox->setGeometry(RightOf(label), 100, 140, MonthBox->sizeHint().height());
      YearBox = new QComboBox(this);
      YearBox->setObjectName("YearBox");
      YearBox->setFont(SizedFont(font(), 12, true));
      const LocalTime now = clock_.Now();
      // Raises an earlier year to 2029 and cuts a later one at 2099: 2026 gives 2029, 2035 stays
      // 2035, 2120 gives 2099.
      const int lastYear = std::clamp(now.year, kLastListedYear, kLastPrinterYear);
      for (int year = kFirstYear; year <= lastYear; ++year) YearBox->addItem(QString::number(year));
      YearBox->setGeometry(RightOf(MonthBox), 100, 70, YearBox->sizeHint().height());
      // Months count from 1 and rows from 0, so May is row 4. The row of a year is its distance
      // from 2000: 2026 is row 26.
      MonthBox->setCurrentIndex(now.month - 1);
      // A clock outside the years the printer takes presets the nearest
      // one, never an empty box.
      YearBox->setCurrentIndex(std::clamp(now.year, kFirstYear, lastYear) - kFirstYear);
      created = {MonthBox, YearBox};
      break;
    }
    case '4':
    case '8': {
      const QDate today = Today(clock_);
      // The label is made first, as an argument of the call, so its width is known when the field
      // is placed beside it.
      const auto makeDate = [&](const char* name, QLabel* label, int top) {
        auto* date = new QDateEdit(today, this);
        date->setObjectName(name);
        date->setFont(SizedFont(font(), 12));
        date->setDisplayFormat("dd.MM.yyyy");
        date->setCalendarPopup(true);
        date->setDateRange(QDate(kFirstYear, 1, 1), QDate(kLastPrinterYear, 12, 31));
        date->setGeometry(RightOf(label), top, 130, date->sizeHint().height());
        return date;
      };
      FromDate = makeDate("FromDate", AddLabel("od", 18, 102, 12), 100);
      ToDate = makeDate("ToDate", AddLabel("do", 18, 142, 12), 140);
      created = {FromDate, ToDate};
      break;
    }
    case 'A':
    case 'B': {
      QLabel* label = AddLabel("", 18, 102, 12);
      // The empty label has width 0, so the field starts at 18 + 0 + 5 = 23.
      AmountField = AddNumericField(RightOf(label), 100, 200, 14);
      AmountField->setObjectName("AmountField");
      AmountField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      AmountField->resize(200, 35);
      created = {AmountField};
      break;
    }
    case 'F': {
      QLabel* label = AddLabel("", 18, 102, 12);
      CodeField = AddNumericField(RightOf(label), 100, 50, 12);
      CodeField->setObjectName("CodeField");
      CodeField->setMaxLength(3);
      TextField = new QLineEdit(this);
      TextField->setObjectName("TextField");
      TextField->setFont(SizedFont(font(), 12));
      // The link takes the first 40 characters of a command's text.
      TextField->setMaxLength(kFreeTextLength);
      // Starts at 23 + 50 + 5 = 78 and ends at 378, inside the dialog's width of 400.
      TextField->setGeometry(RightOf(CodeField), 100, 300, TextField->sizeHint().height());
      created = {CodeField, TextField};
      break;
    }
    case 'J': {
      ImpulseGroup = new QGroupBox(" impuls u milisekundama ", this);
      ImpulseGroup->setObjectName("ImpulseGroup");
      ImpulseGroup->setGeometry(18, 80, 370, 70);
      impulseButtons_ = new QButtonGroup(ImpulseGroup);
      // The box's width less 8 pixels on either side, shared by eight buttons: 354 / 8 = 44 in
      // whole pixels, so the last one ends at 8 + 8 * 44 = 360.
      const int column = (370 - 16) / 8;
      for (int i = 0; i < 8; ++i) {
        auto* button = new QRadioButton(kImpulses[i], ImpulseGroup);
        button->setGeometry(8 + i * column, 30, column, button->sizeHint().height());
        // The id is the index into kImpulses; the preset below finds its button by it.
        impulseButtons_->addButton(button, i);
        Preview(button);
      }
      impulseButtons_->button(kPresetImpulse)->setChecked(true);
      created = {ImpulseGroup};
      break;
    }
    case 'L': {
      // One top for each entry of HeaderLines; the loop indexes both, so this list must not be the
      // shorter one. The last line has to end above the buttons at 225.
      constexpr int kTops[] = {100, 126, 152, 178};
      for (std::size_t i = 0; i < HeaderLines.size(); ++i) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString("HeaderLine%1").arg(i + 1));
        line->setFont(SizedFont(font(), 10));
        line->setMaxLength(36);
        line->setGeometry(18, kTops[i], 350, line->sizeHint().height());
        HeaderLines[i] = line;
        created.push_back(line);
      }
      break;
    }
    default:
      break;
  }
  // Recording the controls here is what lets the next Prepare remove them; a control left out
  // would lie under those of the next action.
  for (QWidget* control : created) {
    control->show();
    Preview(control);
    dynamicControls_.emplace_back(control);
  }
}

void TFormSendCmd::Preview(QWidget* control) { control->installEventFilter(this); }

void TFormSendCmd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Keys typed into an open month list or calendar go to that popup, a
  // window of its own: F10 must reach the dialog from there too.
  qApp->installEventFilter(this);
  FormShow();
}

// Uses the pointers unchecked, so the controls of this very key must exist. For an action without
// controls the confirm button gets the focus, and Enter then presses it.
void TFormSendCmd::FormShow() {
  switch (key_) {
    case '3':
      MonthBox->setFocus();
      break;
    case '4':
    case '8':
      FromDate->setFocus();
      break;
    case 'A':
    case 'B':
      AmountField->setFocus();
      break;
    case 'F':
      CodeField->setFocus();
      break;
    case 'J':
      // Not null: one button is checked at creation, and an exclusive group moves the check
      // without clearing it.
      impulseButtons_->checkedButton()->setFocus();
      break;
    case 'L':
      HeaderLines[0]->setFocus();
      break;
    default:
      BitBtn1->setFocus();
      break;
  }
}

// Shared by eventFilter and keyPressEvent, so both keys act the same whether or not a control has
// the focus.
bool TFormSendCmd::FormKeyDown(int key) {
  if (key == Qt::Key_Escape) {
    reject();
    return true;
  }
  if (key == Qt::Key_F10) {
    ActionPotvrdiExecute();
    return true;
  }
  return false;
}

void TFormSendCmd::keyPressEvent(QKeyEvent* event) {
  if (FormKeyDown(event->key())) return;
  // Enter in a field does not confirm: only F10 and the button do.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// Counterpart of showEvent: without the removal the hidden dialog would go on looking at each key
// of the application.
void TFormSendCmd::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(event);
}

// Climbs from the application's active popup through its parents; meeting this dialog on the way
// proves the popup is its own. With no popup open the loop does not run.
QWidget* TFormSendCmd::OpenPopupOfThisDialog() const {
  QWidget* popup = QApplication::activePopupWidget();
  for (const QWidget* owner = popup; owner != nullptr; owner = owner->parentWidget()) {
    if (owner == this) return popup;
  }
  return nullptr;
}

void TFormSendCmd::TakeWhatOpenListsShow() {
  // The entry the operator moved to in an open list is the one chosen, as
  // it is once the list closes.
  for (QComboBox* box : {MonthBox.data(), YearBox.data()}) {
    if (box == nullptr || !box->view()->isVisible()) continue;
    // With nothing highlighted the index is invalid and the earlier choice stands.
    if (const QModelIndex at = box->view()->currentIndex(); at.isValid()) box->setCurrentIndex(at.row());
    box->hidePopup();
  }
  for (QDateEdit* date : {FromDate.data(), ToDate.data()}) {
    if (date == nullptr || date->calendarWidget() == nullptr || !date->calendarWidget()->isVisible()) continue;
    date->setDate(date->calendarWidget()->selectedDate());
    // The calendar sits inside a popup window, and it is that window which has to close.
    date->calendarWidget()->window()->hide();
  }
}

// Returning true consumes the key, false lets it go on. The same key can pass here twice, first
// through the application's filter and then through the control's own, so a path that returns
// false must not have changed anything.
bool TFormSendCmd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched != this &&
      static_cast<QWidget*>(watched)->window() != this) {
    // A key for another window: only F10 from this dialog's own popup counts.
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Escape in an open list is left to that list, so it does not cancel the dialog as well.
    if (key.key() != Qt::Key_F10 || OpenPopupOfThisDialog() == nullptr) return false;
    // Must come before the commands are built, as they read the boxes and dates this sets.
    TakeWhatOpenListsShow();
    // Asked again, because taking the entries may already have closed the popup.
    if (QWidget* popup = OpenPopupOfThisDialog()) popup->close();
    ActionPotvrdiExecute();
    return true;
  }
  if (event->type() == QEvent::KeyPress && (watched == BitBtn1 || watched == BitBtn2)) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // keyPressEvent drops an Enter that no control takes, so the click is made here.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (FormKeyDown(key.key())) return true;
    for (QWidget* field : numericFields_) {
      if (field == watched) return KeyPressNumeric(key);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Lets "5" pass and drops "a" or ",". Only the fields in numericFields_ come here; the free text
// of 'F' and the header lines take other characters too.
bool TFormSendCmd::KeyPressNumeric(const QKeyEvent& event) const {
  if (event.key() == Qt::Key_Backspace) return false;
  // Tested before the text, as the shortcut brings no printable character and would pass the
  // checks below.
  if (event.matches(QKeySequence::Paste)) return true;
  const QString text = event.text();
  // Arrows, Home and the like carry no text.
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c >= '0' && c <= '9') continue;
    // Printable characters are what the filter is for; control characters
    // come with editing keys (Delete, Ctrl+A, ...) and pass.
    if (c.isPrint()) return true;
  }
  return false;
}

void TFormSendCmd::ActionOdustaniExecute() { reject(); }

// Has three results: commands to send, an empty list when the key sends nothing, and nullopt when
// the input was refused and the operator has been told. The cases that index codes rely on
// CommandCodes listing enough of them for the key; 'F' has none and takes its code from the field.
std::optional<std::vector<TFormSendCmd::Command>> TFormSendCmd::BuildCommands() {
  const std::vector<int> codes = CommandCodes(key_);
  switch (key_) {
    case '3':
      return std::vector<Command>{
          {codes[0], MonthPeriodText(MonthBox->currentIndex() + 1, YearBox->currentText().toInt())}};
    case '4':
    case '8': {
      const auto period = PeriodText(FromDate->date(), ToDate->date());
      if (!period) {
        ShowMessage(this, kDatesWrong);
        return std::nullopt;
      }
      return std::vector<Command>{{codes[0], *period}};
    }
    case 'A':
    case 'B':
      return std::vector<Command>{{codes[0], AmountField->text().toStdString()}};
    case 'F':
      return std::vector<Command>{{ToInteger(CodeField->text()), TextField->text().toStdString()}};
    case 'J':
      return std::vector<Command>{{codes[0], impulseButtons_->checkedButton()->text().toStdString()}};
    case 'K':
      return std::vector<Command>{{codes[0], "DRAVIKON 0123456789*"}, {codes[1], "TEST DISPLAY 012345*"}};
    case 'L': {
      std::vector<Command> commands;
      // Pairs line i with code i, so the first line goes out under 156 and the last under 159. An
      // empty line is sent as well, with an empty parameter.
      for (std::size_t i = 0; i < HeaderLines.size(); ++i) {
        commands.push_back({codes[i], HeaderLines[i]->text().toStdString()});
      }
      return commands;
    }
    default:
      // The empty list makes the confirmation end without a message.
      if (codes.empty()) return std::vector<Command>{};
      return std::vector<Command>{{codes[0], ""}};
  }
}

void TFormSendCmd::ActionPotvrdiExecute() {
  // A confirmation that arrives while SendAndWait is still running is dropped; it would send the
  // action a second time.
  if (waiting_) return;
  std::vector<Command> commands;
  // Only the missing code of 'F' is expected to throw here; the dialog stays open for the operator
  // to correct it.
  try {
    auto built = BuildCommands();
    if (!built) return;
    commands = std::move(*built);
  } catch (const MenuError& failure) {
    ShowError(this, failure.what());
    return;
  }
  if (commands.empty()) return;
  // The dialog may have stood open for a while: a link that stopped
  // meanwhile would find the command at its next start, unasked.
  if (!LinkRunning()) {
    ShowError(this, kLinkNotStarted);
    return;
  }
  SendAndWait(commands);
}

// Only the first line of kNoPaper is used, to keep the label short. The third try without paper
// reads "Stampac nema papira!" and below it "Ceka se odgovor linka... 3/15".
void TFormSendCmd::ShowWaiting(int attempt, bool noPaper) {
  QString text = QString("%1 %2/%3").arg(kWaiting).arg(attempt).arg(timings_.answerTries);
  if (noPaper) text = QString(kNoPaper).section('\n', 0, 0) + "\n" + text;
  WaitLabel->setText(text);
  WaitLabel->show();
}

// Works in three steps: write all files, place them one by one, then look for the answer to the
// last. Outcomes are only gathered in the locals on the way. The message boxes follow after the
// inner block, whose end clears waiting_ and ends the busy state, so that the operator can answer
// them.
void TFormSendCmd::SendAndWait(const std::vector<Command>& commands) {
  std::string failure;
  Answer answer;
  std::string status;
  std::string lostPrinter;
  bool lostPrinterSeen = false;
  bool noPaper = false;
  lastWaitTries_ = 0;
  {
    WaitingFlag waiting(waiting_);
    BusyWait busy(clock_);
    FileTime sentAt{};
    std::vector<PendingCommand> pending;
    try {
      // Every file of the action first, so that a full disk refuses all of it.
      for (const Command& command : commands) pending.push_back(exchange_.Write(command.code, command.parameter));
    } catch (const MenuError& error) {
      failure = std::string(error.what()) + "\n\n" + kNothingSent;
    }
    // A failed write leaves failure set, so nothing is placed and the wait below is skipped too.
    for (std::size_t i = 0; failure.empty() && i < pending.size(); ++i) {
      // Pauses between files but not before the first: once for 'K', three times for 'L'.
      if (i > 0) busy.Pause(timings_.betweenFiles);
      try {
        lastCommandId_ = exchange_.Place(pending[i]);
      } catch (const MenuError& error) {
        // Here i is the number of files already placed: a failure at i = 2 of four reports "2 od
        // 4". At i = 0 the link has received nothing.
        failure =
            std::string(error.what()) + "\n\n" +
            (i == 0 ? std::string(kNothingSent)
                    : "Poslato je samo " + std::to_string(i) + " od " + std::to_string(pending.size()) + " komandi.");
        break;
      }
      // The time of the first file, not the last, so that a lost printer or missing paper reported
      // between two files still counts for this action. lastCommandId_ is overwritten each round
      // and ends as the last one.
      if (i == 0) sentAt = exchange_.LastWrittenAt();
    }
    // Lets go of the entries before the wait, including those a failure kept from being placed.
    pending.clear();
    for (int attempt = 1; failure.empty() && attempt <= timings_.answerTries; ++attempt) {
      emit WaitingForAnswer(attempt - 1);
      ShowWaiting(attempt, exchange_.PaperOutSince(sentAt));
      // The pause comes before the look, so even a quick answer is seen only after one full pause;
      // with the preset timings the wait gives up after about 15 seconds.
      busy.Pause(timings_.answerTry);
      lastWaitTries_ = attempt;
      const Answer seen = exchange_.Look(lastCommandId_, sentAt);
      if (seen.kind == AnswerKind::CommErr) {
        // The link ends; its answer may still come in the tries that are left.
        lostPrinterSeen = true;
        lostPrinter = seen.text;
        continue;
      }
      // No answer yet; when the tries run out this way, answer keeps its initial kind, which the
      // warning below tests for.
      if (seen.kind == AnswerKind::None) continue;
      answer = seen;
      // Only 'M' reads the status. If that fails, failure is set while the answer stays Ok, which
      // is why the status box below tests both.
      if (answer.kind == AnswerKind::Ok && key_ == 'M') {
        try {
          status = exchange_.StatusText();
        } catch (const MenuError& error) {
          failure = error.what();
        }
      }
      break;
    }
    // Read once more after the loop, as the paper may have run out or been replaced during the
    // last pause.
    noPaper = exchange_.PaperOutSince(sentAt);
  }
  WaitLabel->hide();
  // The cursor is back and the operator's input counts again.
  if (failure.empty() && answer.kind == AnswerKind::None && !lostPrinterSeen) {
    ShowWarning(this, noPaper ? std::string(kNoPaper) + "\n\n" + kNoAnswerYet : kNoAnswerYet);
  }
  if (!failure.empty()) ShowError(this, failure);
  if (answer.kind == AnswerKind::Err) ShowMessage(this, answer.text);
  if (answer.kind == AnswerKind::Ok && key_ == 'M' && failure.empty()) {
    // The day close text is added below the status only when there is one.
    const std::string dayClose = exchange_.DayCloseText();
    ShowMessage(this, dayClose.empty() ? status : status + "\n\n" + dayClose);
  }
  // Most commands are answered with an empty ".ok"; the day close tells how
  // the day's books stood.
  if (answer.kind == AnswerKind::Ok && key_ != 'M' && !answer.text.empty()) ShowMessage(this, answer.text);
  // Comes last, so an answer that still arrived is shown before the dialog closes. endRequested_
  // is set even when the error text is empty, and before reject(), which makes Run return to the
  // caller that reads it.
  if (lostPrinterSeen) {
    if (!lostPrinter.empty()) ShowError(this, lostPrinter);
    endRequested_ = true;
    reject();
  }
}

}  // namespace kalvento
