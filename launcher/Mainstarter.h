// TFormMainStarter: the launcher's window, the till's start menu.
//
// Nine numbered navy panels start the programs that STARTER.INI names
// (IniStarter) from the installation's Run folder; the tenth, "0. Kraj rada",
// ends the launcher. Keys reach the window before anything else: "1" to "9"
// start, "0" and Esc close; a click on a numbered panel counts as its key.
// A program that is missing or does not start is reported with message 103
// of the family's message dialog, naming the full path, and for a file that
// is there, why it did not start in the system's words; an empty entry does
// nothing. Every start and every failure is a line of
// Local_Install_Dir/Logs/Pokretalnik_log.txt. A title too long for its panel
// is cut at its end ("…"; the whole title in the tooltip). Started programs run on their own: the launcher neither waits for
// nor watches them, and stays open.
//
// Construction reads STARTER.INI (creating or completing it), sets the panel
// captions and starts listening for "PokretaloFocus" (a second start asks
// this window to come to the front). The caller holds the lock
// "PokretaloStarted" for the window's life (see main.cpp).
//
// GUI thread only; needs a QApplication; one per process.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FocusChannel.h"
#include "MachineSettings.h"
#include "P00_inistarter.h"
#include "P00_mdmsgdlg.h"

class QLabel;

namespace kalvento {

class TFrame1;

class TFormMainStarter final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Kalvento - STARTER v3.1.10";
  static constexpr const char* kStartedMutexName = "PokretaloStarted";
  static constexpr const char* kFocusName = "PokretaloFocus";
  static constexpr int kClientWidth = 572;
  static constexpr int kClientHeight = 523;
  // Message 103: "Trazeni program nije instaliran <#1>".
  static constexpr int kMsgNotInstalled = 103;
  // Every start and failed start, one line each, in Local_Install_Dir/Logs.
  static constexpr const char* kLogName = "Pokretalnik_log.txt";

  explicit TFormMainStarter(MachineSettings machine = MachineSettings(), QWidget* parent = nullptr);
  ~TFormMainStarter() override;

  // What a typed character does: Esc (0x1B) or "0" closes the window, "1" to
  // "9" start that program, anything else nothing.
  void FormKeyPress(QChar key);
  // A click on a numbered panel: its tag as a key (tag 0 closes).
  void PanelClick(int tag);
  // Starts program n (1 to 9) as described above.
  void LaunchProgram(int n);
  // Local_Install_Dir + "/Logs/" + kLogName, read now; empty when unset.
  std::string LogPath() const;
  // Restores the window from the task bar and brings it to the front.
  void BringToFront();

  const IniStarter& Ini() const { return *ini_; }
  TFormMDMsgDlg& MsgDlg() { return *msgDlg_; }
  // False when the focus socket could not be opened (the launcher works on).
  bool ListensForFocus() const { return focus_ != nullptr && focus_->IsListening(); }
  // The process id of the program started last.
  std::optional<std::int64_t> LastStartedProcess() const { return lastStarted_; }

  // Children, owned by the window. Panel1..Panel9 start programs, Panel10
  // ends, Panel11/Panel12 are the name plates.
  std::array<QLabel*, 12> Panels{};
  QLabel* Label1 = nullptr;
  TFrame1* Frame1 = nullptr;
  QLabel* Panel(int number) const { return Panels.at(static_cast<std::size_t>(number - 1)); }

 signals:
  // The window came to the front because another start asked for it.
  void BroughtToFront();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanels();
  void WriteLog(const std::string& line) const;

  std::unique_ptr<IniStarter> ini_;
  std::unique_ptr<FocusChannel> focus_;
  std::unique_ptr<TFormMDMsgDlg> msgDlg_;
  std::optional<std::int64_t> lastStarted_;
};

}  // namespace kalvento
