// Support for the menu's tests: the one QApplication of the test program, a
// throw-away installation with the link's lock, a watcher that deals with the
// menu's modal windows, and a scripted link that answers command files.
//
//   MenuInstallation shop;                 // root, exchange folders, settings,
//   shop.HoldLinkLock();                   // its own lock folder; "the link runs"
//   ModalWatcher watcher;                  // records and closes message boxes
//   ScriptedLink link(shop);               // answers every command ".ok"
//   TFormSendCmd dialog(shop.Machine(), DefaultClock(), FastTimings());
//
// Everything runs on the test's thread: the watcher and the scripted link
// work from timers, so they act while the menu waits in its event loops.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MachineSettings.h"
#include "NamedMutex.h"
#include "P40_sendcmd.h"

namespace kalvento::test {

using namespace std::chrono_literals;

QApplication& TestApp();

// Short tries, so a wait of 15 tries takes under a second; the
// pause between the files of K and L stays at its 100 ms.
SendTimings FastTimings();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Folder entries (names only, sorted), hidden ones included.
std::vector<std::string> Listing(const std::string& folder);

// Where the tests save their screenshots (the test's build folder).
std::string ArtifactPath(const std::string& name);

// A clock that moves only when it is asked for the monotonic time, by
// `step` each time, from the moment `start`; Now() tells the moment reached.
// A pause measured on it lasts the same clock time however slow the machine
// is, and the ids of the command files show that clock time.
class PacedClock final : public Clock {
 public:
  PacedClock(LocalTime start, std::chrono::milliseconds step) : start_(start), step_(step) {}
  LocalTime Now() const override;
  std::chrono::steady_clock::time_point Monotonic() const override;

 private:
  const LocalTime start_;  // within one day: the clock never passes midnight
  const std::chrono::milliseconds step_;
  mutable std::chrono::milliseconds elapsed_{0};
};

class MenuInstallation {
 public:
  MenuInstallation();
  ~MenuInstallation();
  MenuInstallation(const MenuInstallation&) = delete;
  MenuInstallation& operator=(const MenuInstallation&) = delete;

  std::string Root() const { return folder_ + "/inst"; }
  std::string InboundDir() const { return Root() + "/Exch/Lnk/To_FP"; }
  std::string AnswerDir() const { return Root() + "/Exch/Lnk/From_FP"; }
  std::string ConfPath() const { return folder_ + "/kalvento.conf"; }
  std::string LockDir() const { return folder_ + "/locks"; }
  std::string Folder() const { return folder_; }
  MachineSettings Machine() const { return MachineSettings(ConfPath()); }
  // Replaces the machine settings file.
  void SetMachine(const std::string& text) const;

  // Takes "BrovintaStarted" as the link does, until ReleaseLinkLock().
  void HoldLinkLock();
  void ReleaseLinkLock();

 private:
  std::string folder_;
  std::optional<NamedMutex> linkLock_;
};

// A message box as the operator saw it.
struct SeenMessage {
  QString text;
  bool error = false;  // shown with the error icon
};

// Watches what the application shows: every message box is recorded and
// closed (once its modal loop runs); every show of the parameter dialog is
// recorded and, when `onDialog` is set, handed to it from the dialog's modal
// loop (onDialog must not block: schedule what takes long).
class ModalWatcher final : public QObject {
  Q_OBJECT

 public:
  ModalWatcher();
  ~ModalWatcher() override;
  std::vector<SeenMessage> messages;
  std::function<void(TFormSendCmd&)> onDialog;
  // The dialog's shows: its key and caption.
  std::vector<std::pair<char, QString>> dialogs;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// One command file as the link found it.
struct SeenCommand {
  std::string name;            // "Cmd_<id>.csv"
  std::string bytes;           // the file's content
  qint64 atMs = 0;             // when it was found, from the link's start
  std::int64_t writtenNs = 0;  // its modification time
  int code() const;
  std::string parameter() const;  // UTF-8, as the link reads it
};

// What the scripted link does with a command: which answer, after how long.
struct ScriptedAnswer {
  enum class Kind { None, Ok, Err, CommErr };
  Kind kind = Kind::Ok;
  std::string text;                    // the answer's text (written in CP1250); empty for most ".ok"
  std::chrono::milliseconds after{0};  // delay before the answer appears
  std::optional<std::string> status;   // F_300.ok written before the answer

  static ScriptedAnswer Ok(std::chrono::milliseconds after = 0ms) { return Make(Kind::Ok, "", after); }
  static ScriptedAnswer Err(std::string text) { return Make(Kind::Err, std::move(text), 0ms); }
  static ScriptedAnswer CommErr(std::string text) { return Make(Kind::CommErr, std::move(text), 0ms); }
  static ScriptedAnswer Silent() { return Make(Kind::None, "", 0ms); }

 private:
  static ScriptedAnswer Make(Kind kind, std::string text, std::chrono::milliseconds after) {
    ScriptedAnswer answer;
    answer.kind = kind;
    answer.text = std::move(text);
    answer.after = after;
    return answer;
  }
};

// Takes every "Cmd_*.csv" from the inbound folder (polled every 5 ms),
// records it, deletes it and answers as `script` says (by default ".ok" at
// once), the way the link does: the answer is written aside and renamed in.
class ScriptedLink final : public QObject {
  Q_OBJECT

 public:
  explicit ScriptedLink(const MenuInstallation& shop, std::function<ScriptedAnswer(const SeenCommand&)> script = {});
  std::vector<SeenCommand> seen;
  // Answers the command "Cmd_<id>" now, whatever the script says.
  void Answer(const std::string& id, const ScriptedAnswer& answer);

 private:
  void Poll();
  void WriteAnswer(const std::string& name, const std::string& bytes);

  const MenuInstallation& shop_;
  std::function<ScriptedAnswer(const SeenCommand&)> script_;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace kalvento::test
