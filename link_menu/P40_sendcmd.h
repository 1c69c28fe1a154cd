// TFormSendCmd: the menu's parameter dialog. Every action that talks to the
// link passes through it: it shows what the action will do, asks for the
// action's few values, and on confirmation writes the command file(s) and
// waits for the link's answer.
//
// One dialog serves every action. Run(key, caption) removes the controls of
// the previous action, lays the dialog out (compact: buttons at top 160, 280
// high; tall: buttons at top 225, 325 high), shows the action's confirmation
// text, builds the action's controls and shows the dialog modally:
//   3     month box (JANUAR..DECEMBAR) and year box (2000 to 2029, or on
//         to the current year; never past 2099), preset to the current
//         month and year
//   4, 8  from-date and to-date, both preset to today, 2000 to 2099 (the
//         years the printer's two digits can name)
//   A, B  amount field (digits only)
//   F     code field (up to three digits) and text field (up to the 40
//         characters the link uses)
//   J     the drawer impulse: 5, 10 (preset), 15, 20, 25, 30, 40 or 50 ms
//   L     four header lines of at most 36 characters
// F10 or "POTVRDI (F10)" confirms, also while a month list or calendar is
// open (what it highlights is taken); Escape or "ODUSTANI (ESC)" closes it.
// Enter confirms nothing from a field, so neither button is drawn as the
// default; Enter on a focused button presses it.
//
// Confirming (ActionPotvrdiExecute) builds the parameter text, writes the
// command file(s) through CommandExchange, all of them hidden before the
// first is put in place (K: two files, L: four, placed 100 ms apart; a file
// that cannot be written sends none: kNothingSent) and waits for the answer to the last one: at most 15
// tries, each after a pause of a second, with the busy cursor, the windows
// painting and the operator's input dropped (BusyWait); WaitLabel under the
// buttons counts the tries and says when the printer has no paper (a
// "NoPaper.err" newer than the command). Then it shows the ".err" text, or
// for M the printer's status; a plain success shows nothing. A link that did
// not answer in time is a warning (kNoAnswerYet, after kNoPaper while the
// printer has no paper): the command may still be carried out, so it must
// not be sent again before the link's status has been looked at. Only the
// answer of this action's last command counts: a late answer of an earlier
// one is left where it is. "Comm.err" written since the action's first
// command (the link lost the printer) is shown once the tries are over and
// ends the menu: EndRequested() turns true and the dialog closes. The dialog
// stays open after every other outcome, for the operator to close.
// A period whose end is before its start ("Proverite zadate datume!!!"), a
// free command without a code, or a link that no longer runs ("Link NIJE
// startovan!") sends nothing and leaves the dialog open.
//
// Construction reads Local_Install_Dir and the ANSI code page from the
// machine settings once; it throws MenuError("Nema kljuceva u registry-ju!")
// when there is no installation root. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "CommandExchange.h"
#include "MachineSettings.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kalvento {

// The pace of sending and waiting; tests shorten the tries.
struct SendTimings {
  std::chrono::milliseconds answerTry{1000};  // pause before each look for the answer
  int answerTries = 15;
  std::chrono::milliseconds betweenFiles{100};  // K and L: between their command files
};

class TFormSendCmd final : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kDatesWrong = "Proverite zadate datume!!!";
  static constexpr const char* kNoAnswerYet =
      "Link jos nije odgovorio na komandu.\n\n"
      "Komanda moze jos biti izvrsena - NE saljite je ponovo!\n\n"
      "Pogledajte stanje linka: E. Uvid u Log file\n"
      "ili Brovinta --status.";
  static constexpr const char* kNoPaper = "Stampac nema papira!\nZamenite papir - link ce sam ponoviti komandu.";
  static constexpr const char* kWaiting = "Ceka se odgovor linka...";
  static constexpr const char* kNothingSent = "Nista nije poslato linku.";

  TFormSendCmd(MachineSettings machine, const Clock& clock, SendTimings timings = {}, QWidget* parent = nullptr);

  // Prepare(key, caption), then the dialog modally; returns once it is closed.
  void Run(char key, const QString& caption);
  // Everything Run does before showing the dialog.
  void Prepare(char key, const QString& caption);

  void FormShow();
  // Escape closes with the cancel result, F10 confirms; true when the key
  // was one of them (it is then consumed).
  bool FormKeyDown(int key);
  void ActionPotvrdiExecute();
  void ActionOdustaniExecute();
  // The key filter of the numeric fields: true when the key is dropped
  // (anything typed but the digits; backspace and the editing keys pass).
  bool KeyPressNumeric(const QKeyEvent& event) const;

  char Key() const { return key_; }
  const std::string& InstallRoot() const { return installRoot_; }
  const std::string& LastCommandId() const { return lastCommandId_; }
  // The tries the last wait took (0 when nothing was sent).
  int LastWaitTries() const { return lastWaitTries_; }
  // The link lost the printer during the last action: the menu must end.
  bool EndRequested() const { return endRequested_; }
  bool Waiting() const { return waiting_; }

  // Fixed components, owned by the dialog.
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "POTVRDI (F10)"
  QPushButton* BitBtn2 = nullptr;  // "ODUSTANI (ESC)"
  QLabel* WaitLabel = nullptr;     // under the buttons, shown while waiting
  QAction* ActionPotvrdi = nullptr;
  QAction* ActionOdustani = nullptr;

  // Controls of the current action; null when the action has none.
  QPointer<QComboBox> MonthBox;
  QPointer<QComboBox> YearBox;
  QPointer<QDateEdit> FromDate;
  QPointer<QDateEdit> ToDate;
  QPointer<QLineEdit> AmountField;
  QPointer<QLineEdit> CodeField;
  QPointer<QLineEdit> TextField;
  std::array<QPointer<QLineEdit>, 4> HeaderLines;
  QPointer<QGroupBox> ImpulseGroup;

 signals:
  // Before each pause of the wait for the answer: the tries made so far.
  void WaitingForAnswer(int triesDone);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Command {
    int code;
    std::string parameter;
  };

  void DestroyDynamicControls();
  // The month list or calendar of this dialog that is open; null when none.
  QWidget* OpenPopupOfThisDialog() const;
  // Takes the entries highlighted in open lists and calendars, and closes them.
  void TakeWhatOpenListsShow();
  void CreateControls(char key);
  QLabel* AddLabel(const QString& text, int left, int top, int pointSize);
  QLineEdit* AddNumericField(int left, int top, int width, int pointSize);
  void Preview(QWidget* control);
  // The commands of the current action; nullopt when nothing may be sent
  // (the operator has been told why). Throws MenuError for a free command
  // without a code.
  std::optional<std::vector<Command>> BuildCommands();
  void SendAndWait(const std::vector<Command>& commands);
  // The wait's line under the buttons: the try under way, and the paper.
  void ShowWaiting(int attempt, bool noPaper);

  MachineSettings machine_;
  const Clock& clock_;
  const SendTimings timings_;
  std::string installRoot_;
  CommandExchange exchange_;
  char key_ = 0;
  std::vector<QPointer<QWidget>> dynamicControls_;
  std::vector<QWidget*> numericFields_;
  QButtonGroup* impulseButtons_ = nullptr;
  std::string lastCommandId_;
  int lastWaitTries_ = 0;
  bool endRequested_ = false;
  bool waiting_ = false;
};

}  // namespace kalvento
