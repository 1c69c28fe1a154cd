// TFormMainLINK: the link service's main object. It builds the link's
// process-wide parts, checks the printer and the database once, and from
// then on runs the work pass whenever a file arrives in the inbound folder,
// and at the latest every 500 ms, until it is stopped.
//
// Construction (may throw; the program then ends with the error's text):
// the focus listener "BrovintaFocus" (a local socket in the lock folder,
// which a second start of the link connects to), the settings (LINK.INI
// normalised), the printer's serial port, a copy of the clean database when
// the DbPath file is missing (a failed copy is not reported; opening then
// fails), the database connection (FIREBIRD set to the installation's
// Firebird settings folder when it has one), the exchange folders and the
// log folder, and every part the pass needs (LinkParts). Throws SerialPortError,
// FPSettingsError, LinkError (database), std::runtime_error (focus socket).
//
// FormShow() runs the start-up sequence once, from the event loop: the
// printer probe, its clock, the database version (and the upgrade of an
// older database, SchemaUpgrade.h), the firmware, the
// fiscalised marker, the database probe, the terminal check (a database
// holding another till's open day ends the start with message 64), the day
// the printer closed
// without the link (TFormZets::CloseDayThePrinterClosed), the article
// synchronisation, the
// tax groups, the customer display, the clock difference, the receipt
// object and the start-up recovery; then the timer starts. A check that
// fails has shown its message; the event loop then ends with kFailed.
//
// Timer1Timer(): one work pass. Timer1 is the poll; InboundWatch starts a
// pass at once when a file is closed or renamed into the inbound folder (the
// poll stays for folders that report nothing, such as a network share, and
// for a watch lost with its folder; the watch is placed again before every
// pass). Both timers are off while a pass runs, so passes never overlap and
// a long pass delays the next instead of queueing it; files that arrive
// during a pass are taken by a pass that starts as soon as it ends, in the
// pass's own order. After the
// pass, a lost printer ends the loop with kFailed, a requested stop with
// kStopped. An error that escapes the pass is shown and ends it with kFailed
// (a link that stopped working must not look alive).
//
// Close1Click() ("Kraj rada", SIGTERM, SIGINT) requests the stop: at once
// when no pass runs, else after the file under way (the rest wait for the
// next start); a paper prompt under way gives up (StoppableOperator).
//
// The printer's device: FormShow first opens it; while it is missing, not
// yet permitted or held by another program, the link waits ("waiting for
// port" in the status, the reason in the log) and tries again every
// kPortRetry, instead of ending into a restart loop. A line that fails
// under a command later (an unplugged adapter) is a lost printer: the
// request under way is answered "Comm.err" and the link ends with kFailed,
// so its service starts it again. While idle, IdlePrinterCheck asks the
// printer a question that prints nothing every [Status] PrinterCheck
// seconds, so a printer that dies meanwhile shows as "printer lost".
//
// systemd: ServiceNotifier says READY=1 once the start-up checks are done,
// feeds the watchdog from the event loop (alive_) and from long printer and
// paper waits that make progress, sends the state's line as STATUS= and
// STOPPING=1 at the end.
//
// Status and trace: the link keeps its status (LinkStatus, written as
// LINK_status.json in the logs folder by StatusFile; read by
// `Brovinta --status`) from construction ("starting") to the end
// ("stopping"), and the printer trace (PrinterTrace, FP550_trace.txt in the
// logs folder) writes a line per printer command while the machine setting
// [Printer] Trace is on. Beside the status file the same status goes to the
// metrics file ([Status] MetricsFile, MetricsFile) and to the event hook
// ([Status] OnEvent, EventHook), polled on every tick and given one time
// limit to finish when the link ends. None of them can make the link fail.
//
// HTTP: ApiServer, the optional local HTTP interface, listens from the
// construction on (its page shows a link waiting for its printer), takes
// requests from READY=1 on, and is told every answer the answer writer
// writes.
//
// Modes: Gui shows a tray icon with the menu entry "Kraj rada" (or, when the
// desktop has no tray, a small window with that button) and the important
// messages as windows; it needs a QApplication. The tray icon's tooltip, or
// the small window, shows the link's state in one line. Headless shows nothing:
// messages go to standard error and the link log, the paper prompt retries
// every 5 s; a QCoreApplication is enough.
//
// Main thread only; one per process.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "ApiServer.h"
#include "EventHook.h"
#include "FocusChannel.h"
#include "IdlePrinterCheck.h"
#include "InboundWatch.h"
#include "LinkContext.h"
#include "LinkParts.h"
#include "LinkStatus.h"
#include "MachineSettings.h"
#include "MetricsFile.h"
#include "NamedMutex.h"
#include "P00_connection.h"
#include "PrinterTrace.h"
#include "ServiceNotifier.h"
#include "StatusFile.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kalvento {

class StoppableOperator;

class TFormMainLINK final : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Gui, Headless };
  // Exit statuses of the event loop.
  static constexpr int kStopped = 0;
  static constexpr int kFailed = 1;

  static constexpr const char* kCaption = "Kalvento - LINK v7.4.50";
  static constexpr const char* kStartedMutexName = kLinkStartedMutexName;
  static constexpr const char* kFocusName = "BrovintaFocus";
  static constexpr const char* kCloseCaption = "Kraj rada";
  static constexpr std::chrono::milliseconds kTimerInterval{500};
  static constexpr std::chrono::milliseconds kHeadlessPaperPause{5000};
  // How often a link whose printer's device is missing tries it again.
  static constexpr std::chrono::milliseconds kPortRetry{1000};

  // `errors`: where a headless link reports (standard error); must outlive it.
  TFormMainLINK(Mode mode, MachineSettings machine, std::ostream& errors);
  ~TFormMainLINK() override;
  TFormMainLINK(const TFormMainLINK&) = delete;
  TFormMainLINK& operator=(const TFormMainLINK&) = delete;

  // The focus socket's path: the lock folder + "/BrovintaFocus".
  static std::string FocusSocketPath();
  // Tells a running link to come to the front (a second start); false when
  // none listens.
  static bool SignalRunningInstance();

  void FormShow();
  void Timer1Timer();
  void Close1Click();

  // A pass is due (by the poll, or at once): the link is past its start-up.
  bool TimerActive() const { return Timer1.isActive() || passNow_.isActive(); }
  bool StopRequested() const;
  // Called when another start wanted this link in front.
  void BringToFront();

  // The poll (kTimerInterval; a test may set a longer one before FormShow).
  QTimer Timer1;

 private:
  // The watch saw a file arrive: a pass at once, or right after the one
  // under way.
  void InboundChanged();
  // After the start-up and after every pass: at once when a file arrived
  // meanwhile, else at the next poll.
  void NextPass();
  // The start-up steps after the probe; false when the program must end.
  bool StartupChecks();
  // Opens the printer's line; false (the status and the log say why) while
  // its device is missing, not permitted or held by another program: the
  // start-up is tried again kPortRetry later. Throws SerialPortError for any
  // other failure (the device is no serial port).
  bool OpenPort();
  // Every published status: systemd's status line, the tray's line.
  void StatusChanged(const StatusSnapshot& status);
  // Ends the event loop with `status` (stop sequence: timer off, receipt
  // object released). Harmless when called again.
  void Finish(int status);
  // Terminate requested (lost printer) or stop requested: ends and says true.
  bool EndIfAsked();
  void ShowError(const std::string& text);
  // After every day close: the status, the log, and the operator's message
  // when the day's books did not agree.
  void DayClosed(const TFormZets::DayClosed& closed);
  void BuildGui();
  // The open day's receipts and total, and the last close's outcome with
  // its attention, for the status (read once; a failure leaves them
  // unknown).
  void ReadDayFigures();
  // The state's line in the tray's tooltip or the small window.
  void ShowStatusLine(const StatusSnapshot& status);

  const Mode mode_;
  std::ostream& errors_;
  bool stopRequested_ = false;
  bool passRunning_ = false;
  bool finished_ = false;
  bool changedMeanwhile_ = false;  // a file arrived while no pass was due
  QTimer passNow_;                 // single shot, 0 ms: the pass a file asked for
  QTimer portRetry_;               // single shot: the start-up once more, while the port is missing
  std::string portWaitReason_;     // told once per reason

  ServiceNotifier notifier_;
  QTimer alive_;  // the event loop runs: the watchdog is fed

  std::unique_ptr<FocusChannel> focus_;
  StoppableOperator* operator_ = nullptr;  // owned by context_
  // Before context_: the printer port they watch goes first.
  StatusPublishers publishers_;
  std::unique_ptr<StatusFile> statusFile_;
  std::unique_ptr<MetricsFile> metrics_;
  std::unique_ptr<EventHook> hook_;
  std::unique_ptr<LinkStatus> status_;
  std::unique_ptr<PrinterTrace> trace_;
  std::unique_ptr<LinkContext> context_;
  std::unique_ptr<TFormConnection> connection_;
  std::unique_ptr<LinkParts> parts_;
  std::unique_ptr<IdlePrinterCheck> printerCheck_;
  InboundWatch watch_;
  // The local HTTP interface (off unless [Api] says where and with which
  // token); takes requests once the start-up is done.
  std::unique_ptr<ApiServer> api_;

  // Gui mode only.
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<QMenu> PopupMenu1;
  QSystemTrayIcon* TrayIcon1 = nullptr;  // owned by window_
  QAction* Close1 = nullptr;             // owned by PopupMenu1
  QLabel* statusLine_ = nullptr;         // owned by window_, without a tray
};

}  // namespace kalvento
