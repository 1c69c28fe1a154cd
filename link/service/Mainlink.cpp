#include "Mainlink.h"

#include <sys/prctl.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "HeadlessOperator.h"
#include "JournalStream.h"
#include "LinkError.h"
#include "NamedMutex.h"
#include "P00_util.h"
#include "P00_yellowmsg.h"
#include "P31_bon.h"
#include "SchemaUpgrade.h"
#include "StatusJson.h"
#include "StatusSettings.h"
#include "StopSignals.h"
#include "StoppableOperator.h"

namespace kalvento {
namespace {

// The timer slack of the thread that talks to the printer: well under the
// line's byte time (521 us).
constexpr unsigned long kLineTimerSlackNs = 1000;
constexpr int kWindowWidth = 150;
constexpr int kWindowHeight = 100;

// A lost printer is noticed once the events it queued have been seen.
void ProcessPendingEvents() { QCoreApplication::processEvents(); }

std::unique_ptr<Operator> MakeOperator(TFormMainLINK::Mode mode, std::ostream& errors) {
  if (mode == TFormMainLINK::Mode::Gui) return std::make_unique<TFormYellowMsg>();
  return std::make_unique<HeadlessOperator>(errors, std::chrono::milliseconds::zero());
}

// The project's Firebird settings of this installation, when it has them.
std::string FirebirdConfDir(const MachineSettings& machine) {
  const std::string dir = FirebirdConfDirOf(machine.Kalvento("Local_Install_Dir"));
  std::error_code error;
  return std::filesystem::exists(dir + "/firebird.conf", error) ? dir : std::string();
}

void CreateFolder(const std::string& folder) {
  std::error_code ignored;  // a folder that cannot be made shows up at its first use
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

// The request the last run of the link was working on, from the status it
// left: its answer may come from this run.
std::string RequestOfLastRun(const std::string& logsFolder) {
  std::ifstream in(StatusFile::PathIn(logsFolder), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<StatusSnapshot> last = StatusFromJson(text.str());
  return last ? last->file : std::string();
}

// [Status] PrinterCheck: seconds between idle printer questions, 0 for none.
std::chrono::seconds PrinterCheckInterval(const MachineSettings& machine) {
  const std::string text = machine.Value("Status", "PrinterCheck");
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0) {
    return IdlePrinterCheck::kDefaultInterval;
  }
  return std::chrono::seconds(seconds);
}

// A device that may still come: missing (an adapter not plugged in), not yet
// permitted (before its udev rule), held by another program, or gone.
bool MayComeLater(int systemError) {
  switch (systemError) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EBUSY:
    case ENXIO:
    case ENODEV:
    case EIO:
      return true;
    default:
      return false;
  }
}

QIcon TrayPicture() {
  QPixmap picture(32, 32);
  picture.fill(QColor(135, 206, 235));
  QPainter painter(&picture);
  painter.setPen(Qt::darkBlue);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(24);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, "K");
  return QIcon(picture);
}

}  // namespace

std::string TFormMainLINK::FocusSocketPath() { return FocusChannel::SocketPath(kFocusName); }

bool TFormMainLINK::SignalRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FocusSocketPath()));
  if (!socket.waitForConnected(1000)) return false;
  socket.write("1");
  const bool written = socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return written;
}

TFormMainLINK::TFormMainLINK(Mode mode, MachineSettings machine, std::ostream& errors) : mode_(mode), errors_(errors) {
  Timer1.setInterval(kTimerInterval);
  Timer1.setSingleShot(false);
  connect(&Timer1, &QTimer::timeout, this, &TFormMainLINK::Timer1Timer);
  passNow_.setInterval(0);
  passNow_.setSingleShot(true);
  connect(&passNow_, &QTimer::timeout, this, &TFormMainLINK::Timer1Timer);
  portRetry_.setInterval(kPortRetry);
  portRetry_.setSingleShot(true);
  connect(&portRetry_, &QTimer::timeout, this, &TFormMainLINK::FormShow);
  // Fed whenever the event loop runs: in the idle loop, between and inside
  // passes that let events run, behind a modal window.
  alive_.setInterval(notifier_.AliveInterval());
  connect(&alive_, &QTimer::timeout, this, [this] { notifier_.Alive(); });
  alive_.start();
  connect(&watch_, &InboundWatch::Arrived, this, &TFormMainLINK::InboundChanged);
  // Counted at once, also while a pass is under way (its scan has not seen it).
  connect(&watch_, &InboundWatch::FileArrived, this, [this](const std::string& name) {
    if (status_) status_->Arrived(name);
  });

  // The focus message: the running instance listens, a second start calls.
  // The socket file of a link that died is stale; whoever holds
  // "BrovintaStarted" may remove it (the channel does).
  focus_ = std::make_unique<FocusChannel>(kFocusName);
  if (!focus_->IsListening()) throw std::runtime_error("Brovinta: " + focus_->ErrorText() + ": " + FocusSocketPath());
  connect(focus_.get(), &FocusChannel::FrontRequested, this, &TFormMainLINK::BringToFront);

  // Settings, printer port and printer object.
  const std::chrono::milliseconds paperPause =
      mode_ == Mode::Headless ? kHeadlessPaperPause : std::chrono::milliseconds::zero();
  auto presenter = std::make_unique<StoppableOperator>(
      MakeOperator(mode_, errors_), [this] { return StopRequested(); }, paperPause);
  operator_ = presenter.get();
  // While the headless link waits for paper the event loop keeps turning, so
  // the status page and the HTTP interface still answer, a stop is heard and
  // a dropped file is noticed for later (a pass is under way: no second one
  // starts, as between the items of a receipt).
  operator_->WhileWaiting([this] {
    notifier_.Alive();
    ProcessPendingEvents();
  });
  const std::string firebirdConfDir = FirebirdConfDir(machine);
  // The port is opened by FormShow, which waits for a device not there yet.
  context_ =
      std::make_unique<LinkContext>(std::move(machine), std::move(presenter), DefaultClock(), PortOpening::Deferred);
  operator_->Bind(context_->Terminate());
  IniLink& ini = context_->Ini();
  LinkContext* const context = context_.get();

  // What a technician reads when the till stops printing.
  const std::string requestOfLastRun = RequestOfLastRun(ini.LogsDir());
  statusFile_ = std::make_unique<StatusFile>([context] { return context->Ini().LogsDir(); }, context_->LinkLog());
  // What a chain's monitoring reads and hears.
  metrics_ = std::make_unique<MetricsFile>([context] { return StatusSettings::From(context->Machine()).metricsFile; },
                                           context_->LinkLog());
  hook_ = std::make_unique<EventHook>(
      [context] {
        const StatusSettings settings = StatusSettings::From(context->Machine());
        return EventHook::Settings{settings.onEvent, settings.hookLimit, settings.stuckAfterSeconds,
                                   StatusFile::PathIn(context->Ini().LogsDir())};
      },
      context_->LinkLog());
  publishers_.Add(*statusFile_);
  publishers_.Add(*metrics_);
  publishers_.Add(*hook_);
  const std::string device = context_->Machine().PortDevice(ini.PortFP());
  status_ = std::make_unique<LinkStatus>(
      publishers_, [context] { return context->Ini().GetToFPDir(); }, ini.PortFP(),
      device.empty() ? ini.PortFP() : device, context_->Time());
  trace_ = std::make_unique<PrinterTrace>(context_->Machine(), ini.LogsDir() + "/FP550_trace.txt", context_->Time());
  context_->Port().AddObserver(*trace_);
  context_->Port().AddObserver(*status_);
  LinkStatus* const status = status_.get();
  if (!requestOfLastRun.empty()) status_->RememberProducerName(requestOfLastRun);
  // A line that fails under a command (the adapter unplugged, the device
  // gone) is a lost printer: the request under way answers "Comm.err" and
  // the link ends, so that its service starts it again on the device as it
  // is then.
  context_->Port().StayLostAfterLoss();
  context_->Port().SetLineLostListener([context, status](const SerialPortError& failure) {
    context->Terminate().Request();
    context->LinkLog().Write(ImportantMessages::LogLine(failure.what()));
    status->LineLost(failure.what());
  });
  // A printer that prints (busy bytes) or a command tried again is progress.
  context_->Port().SetProgressListener([this] { notifier_.Alive(); });
  operator_->ReportShown([status](const std::string& text) { status->Failed(text); });

  // The database: a clean copy when the file is missing, then the connection.
  const std::string dbPath = ini.DbPath();
  try {
    CopyCleanDatabaseIfMissing(dbPath, ini.OtherDir() + "/DB_Clear/Brovinta.fdb");
  } catch (const LinkError&) {
    // Opening the database says what is wrong.
  }
  connection_ =
      std::make_unique<TFormConnection>(ConnectionSettings::FromMachine(context_->Machine(), dbPath, firebirdConfDir));

  // Numbers are always written with "." and no thousands separator: nothing
  // to set. The folders the link writes into:
  CreateFolder(ini.GetToFPDir());
  CreateFolder(ini.GetFromFPDir());
  CreateFolder(ini.LogsDir());
  Timer1.stop();
  // Files arriving during the start-up are taken by a pass right after it.
  watch_.Follow(ini.GetToFPDir());
  DisableGhosting();

  // The forms of the program entry.
  parts_ = std::make_unique<LinkParts>(*context_, *connection_, [this] { return StopRequested(); });
  parts_->zets.SetCloseListener([this](const TFormZets::DayClosed& closed) { DayClosed(closed); });
  parts_->zets.SetAcknowledgeListener([this] {
    status_->DayCloseAcknowledged();
    context_->LinkLog().Write("Razlike u knjigama zatvorenih dana su potvrdjene");
  });
  api_ = std::make_unique<ApiServer>(
      context_->Machine(),
      ApiServer::Sources{[context] { return context->Ini().GetToFPDir(); },
                         [context] { return context->Ini().GetFromFPDir(); },
                         [context] { return context->Ini().LogsDir(); },
                         [context] { return StatusSettings::From(context->Machine()).metricsFile; },
                         context_->Machine().AnsiCodePage(), [context] { return context->Ini().Language(); },
                         [this]() -> std::optional<DayBook> {
                           if (passRunning_ || finished_) return std::nullopt;  // never inside a pass
                           try {
                             return ReadDayBook(*connection_);
                           } catch (const std::exception&) {
                             return std::nullopt;
                           }
                         }},
      context_->LinkLog(), errors_);
  parts_->answers.SetAnswerListener(
      [status, api = api_.get()](const std::string& file, const std::string& text, bool ok) {
        status->Answered(file, text, ok);
        api->Answered(file, text, ok);
      });
  parts_->pass.ReportTo(*status_);
  parts_->pass.BeforeEachFile([this] { watch_.ReadPending(); });
  printerCheck_ = std::make_unique<IdlePrinterCheck>(
      context_->Port(), context_->FP().CommandRecord, PrinterCheckInterval(context_->Machine()),
      [this] { return !finished_ && !passRunning_ && TimerActive(); },
      [this] {
        ProcessPendingEvents();
        if (!passRunning_) EndIfAsked();
      });

  api_->Start();
  if (mode_ == Mode::Gui) BuildGui();
  status_->SetListener([this](const StatusSnapshot& snapshot) { StatusChanged(snapshot); });
}

TFormMainLINK::~TFormMainLINK() {
  // FormDestroy: the focus listener goes with focus_, the fiscalised marker
  // with parts_.
  Timer1.stop();
  passNow_.stop();
  focus_.reset();
  context_->Port().RemoveObserver(*status_);
  context_->Port().RemoveObserver(*trace_);
  status_->SetListener(nullptr);
}

void TFormMainLINK::BuildGui() {
  window_ = std::make_unique<QWidget>();
  window_->setWindowTitle(kCaption);
  window_->setFixedSize(kWindowWidth, kWindowHeight);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, QColor(135, 206, 235));  // sky blue
  window_->setPalette(palette);
  window_->setAutoFillBackground(true);
  window_->setWindowIcon(TrayPicture());

  PopupMenu1 = std::make_unique<QMenu>();
  Close1 = PopupMenu1->addAction(kCloseCaption);
  connect(Close1, &QAction::triggered, this, &TFormMainLINK::Close1Click);

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    TrayIcon1 = new QSystemTrayIcon(TrayPicture(), window_.get());
    TrayIcon1->setToolTip(kCaption);
    TrayIcon1->setContextMenu(PopupMenu1.get());
    TrayIcon1->show();
  } else {
    // No tray on this desktop: the small window stays, with the state's line
    // and the one action.
    auto* layout = new QVBoxLayout(window_.get());
    statusLine_ = new QLabel(window_.get());
    statusLine_->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusLine_);
    auto* button = new QPushButton(kCloseCaption, window_.get());
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &TFormMainLINK::Close1Click);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    window_->show();
  }
}

void TFormMainLINK::StatusChanged(const StatusSnapshot& status) {
  notifier_.Status(StatusOneLine(status));
  if (mode_ == Mode::Gui) ShowStatusLine(status);
}

void TFormMainLINK::ShowStatusLine(const StatusSnapshot& status) {
  const QString line = QString::fromStdString(StatusOneLine(status));
  if (TrayIcon1 != nullptr) TrayIcon1->setToolTip(QString(kCaption) + "\n" + line);
  if (statusLine_ != nullptr) {
    // The window is small: the line is cut to fit, and whole in its tooltip.
    const int width = statusLine_->contentsRect().width() > 0 ? statusLine_->contentsRect().width() : kWindowWidth - 20;
    statusLine_->setText(statusLine_->fontMetrics().elidedText(line, Qt::ElideMiddle, width));
    statusLine_->setToolTip(line);
  }
}

void TFormMainLINK::BringToFront() {
  if (mode_ == Mode::Headless) {
    errors_ << kCaption << ": " << kFocusName << " - link vec radi" << std::endl;
    return;
  }
  if (TrayIcon1 != nullptr) {
    TrayIcon1->showMessage(kCaption, "Link vec radi");
    return;
  }
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

bool TFormMainLINK::StopRequested() const { return stopRequested_ || StopSignals::Received(); }

void TFormMainLINK::Close1Click() {
  stopRequested_ = true;
  if (mode_ == Mode::Gui) {
    // A paper prompt gives way (StoppableOperator then ends the command).
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  }
  if (!passRunning_) Finish(kStopped);
}

bool TFormMainLINK::OpenPort() {
  SerialLine& line = context_->Port().Line();
  if (line.IsOpen()) return true;
  // This thread waits on the line for every reply, 20 times a receipt, and
  // pauses for the wire time of the bytes still coming: the kernel's usual
  // 50 us of timer slack on each of those waits is time the line stands idle.
  (void)::prctl(PR_SET_TIMERSLACK, kLineTimerSlackNs);
  try {
    line.Open();
  } catch (const SerialPortError& failure) {
    if (!MayComeLater(failure.SystemError())) throw;
    const std::string text = std::string("Link ceka port stampaca: ") + failure.what();
    if (text != portWaitReason_) {
      // Said once per reason; the link tries again every second meanwhile.
      portWaitReason_ = text;
      context_->LinkLog().Write(text);
      errors_ << JournalStream::Prefix(JournalStream::kWarning) << kCaption << ": " << text << std::endl;
    }
    status_->WaitingForPort(text);
    return false;
  }
  if (!portWaitReason_.empty()) context_->LinkLog().Write("Port stampaca je dostupan");
  status_->PortOpened();
  return true;
}

void TFormMainLINK::FormShow() {
  if (finished_) return;
  try {
    if (!OpenPort()) {
      portRetry_.start();
      return;
    }
  } catch (const std::exception& failure) {
    ShowError(failure.what());
    Finish(kFailed);
    return;
  }
  passRunning_ = true;  // a stop request waits for the start-up step under way
  const bool ready = StartupChecks();
  passRunning_ = false;
  if (!ready) {
    Finish(StopRequested() ? kStopped : kFailed);
    return;
  }
  if (EndIfAsked()) return;
  ReadDayFigures();
  status_->Idle();
  notifier_.Ready();
  api_->Ready();
  printerCheck_->Start();
  NextPass();
}

void TFormMainLINK::ReadDayFigures() {
  try {
    // Without an open day (none since the last close) the day has nothing
    // yet; the first receipt opens it.
    SqlQuery query(*connection_);
    const auto row = query.SelectFirst(
        "select count(*), sum(p.iznos) from payments p join zets z on z.zet_id = p.zet_id where z.dtm_tran is null");
    if (row) status_->DayFigures(row->Int(0), row->Money(1));
  } catch (const std::exception& failure) {
    // The metrics then leave the day out; the link works as before.
    context_->LinkLog().Write(std::string("Podaci otvorenog dana se ne mogu procitati: ") + failure.what());
  }
  try {
    // A difference waits for an operator across restarts.
    if (const auto last = parts_->zets.LastDayClose()) {
      status_->DayClosed(last->zetId, last->closingTime, last->agrees ? std::string() : last->note,
                         !last->acknowledged);
    }
  } catch (const std::exception& failure) {
    context_->LinkLog().Write(std::string("Ishod poslednjeg zatvaranja dana se ne moze procitati: ") + failure.what());
  }
}

void TFormMainLINK::NextPass() {
  if (changedMeanwhile_) {
    changedMeanwhile_ = false;
    passNow_.start();
  } else {
    Timer1.start();
  }
}

void TFormMainLINK::InboundChanged() {
  if (finished_ || passNow_.isActive()) return;
  if (Timer1.isActive()) {
    // Idle: the pass starts now instead of at the next poll.
    Timer1.stop();
    passNow_.start();
    return;
  }
  // The start-up or a pass is under way; the next pass follows it at once.
  changedMeanwhile_ = true;
}

bool TFormMainLINK::StartupChecks() {
  TFormFP& fp = context_->FP();
  ImportantMessages& important = context_->Important();
  // Asked after every step: a lost printer has asked the application to end.
  const auto goOn = [this] {
    ProcessPendingEvents();
    return !context_->Terminate().Requested() && !StopRequested();
  };

  // The log files and the catalogue language were set with the context.
  try {
    fp.ProbePrinter();
  } catch (const std::exception&) {
    // Shown by the probe when the printer is lost; checked just below.
  }
  if (!goOn()) return false;
  if (!fp.CheckDateTimeSet() || !goOn()) return false;
  try {
    parts_->commonLink.CheckDbVersion();
  } catch (const std::exception& failure) {
    // Message 5 has been shown when the version is wrong; other failures
    // (an unreadable value) are shown here.
    if (*failure.what() != '\0') ShowError(failure.what());
    return false;
  }
  try {
    // A database of an earlier release gets what this one needs.
    UpgradeSchema(*connection_);
  } catch (const std::exception& failure) {
    ShowError(failure.what());
    return false;
  }
  if (!goOn()) return false;
  if (!fp.CheckFirmware() || !goOn()) return false;
  parts_->commonLink.CheckFiscalized(true);
  if (!goOn()) return false;
  try {
    parts_->commonLink.ProbeDatabase();
  } catch (const std::exception&) {
    important.ShowMsg(ImportantMessages::kDatabaseUnreadable);
    return false;
  }
  try {
    // One database per till: another terminal's open day would take this
    // till's receipts and its Z report (and its article table is the other
    // printer's).
    if (const auto other = parts_->zets.OtherTerminal()) {
      const IniLink& ini = context_->Ini();
      important.ShowMsg(ImportantMessages::kOtherTerminal, "U bazi " + ini.DbPath() + " nalaze se podaci kase " +
                                                               *other + ", a ova kasa je " + ini.TerminalNo() +
                                                               " (TerminalNo u LINK.INI).");
      return false;
    }
  } catch (const std::exception& failure) {
    ShowError(failure.what());
    return false;
  }
  try {
    // A Z report whose reply never came (a power cut or a stop while it
    // printed) closed the printer's day: the database's follows before
    // anything else is printed.
    parts_->zets.CloseDayThePrinterClosed();
  } catch (const ClosedDayError& failure) {
    important.ShowText(failure.what());  // the day is closed; its export is what failed
  } catch (const std::exception& failure) {
    important.ShowText(failure.what());
    return false;
  }
  if (!goOn()) return false;
  try {
    parts_->commonLink.SyncArticles();
  } catch (const std::exception& failure) {
    important.ShowText(failure.what());
    return false;
  }
  if (!goOn()) return false;
  fp.TaxGroups = fp.GetTaxGroups();
  if (!fp.IsDisplayConnected()) important.ShowMsg(ImportantMessages::kDisplayCable);
  parts_->commonLink.CheckTimeDifference();
  if (!goOn()) return false;

  parts_->work.SetReceipt(std::make_unique<Bon>(parts_->services));
  try {
    parts_->pass.StartupRecovery();
  } catch (const std::exception& failure) {
    // What the recovery could not finish is shown; the link goes on with
    // the files waiting (the receipt object keeps its counters).
    important.ShowText(failure.what());
  }
  return goOn();
}

void TFormMainLINK::Timer1Timer() {
  Timer1.stop();
  passNow_.stop();
  if (finished_) return;
  // What changed after the last publication of the status goes out now.
  status_->Flush();
  hook_->Poll();
  // This pass lists everything that arrived until now; the watch (placed
  // again if it was lost with its folder) reports what arrives after.
  changedMeanwhile_ = false;
  watch_.Follow(context_->Ini().GetToFPDir());
  passRunning_ = true;
  try {
    parts_->pass.Run();
  } catch (const std::exception& failure) {
    passRunning_ = false;
    ShowError(failure.what());
    Finish(StopRequested() ? kStopped : kFailed);
    return;
  }
  passRunning_ = false;
  status_->Flush();
  hook_->Poll();
  ProcessPendingEvents();
  if (EndIfAsked()) return;
  NextPass();
}

bool TFormMainLINK::EndIfAsked() {
  if (StopRequested()) {
    Finish(kStopped);
    return true;
  }
  if (context_->Terminate().Requested()) {
    // A printer lost under work (a receipt, a failed line) is told once,
    // as at the start, before the link ends.
    if (status_->Snapshot().state == link_state::kPrinterLost) context_->FP().TellLost();
    Finish(kFailed);
    return true;
  }
  return false;
}

void TFormMainLINK::DayClosed(const TFormZets::DayClosed& closed) {
  status_->DayClosed(closed.zetId, closed.closingTime, closed.agrees ? std::string() : closed.note, true);
  if (closed.agrees) {
    context_->LinkLog().Write("Dan " + closed.zetId + " zatvoren " + closed.closingTime + ": knjige se slazu");
  } else {
    context_->Important().ShowMsg(ImportantMessages::kBooksDiffer, "Dan " + closed.zetId + ": " + closed.note);
  }
}

void TFormMainLINK::ShowError(const std::string& text) {
  // The standard error box: the text, once, where the operator sees it.
  context_->Important().ShowText(text);
}

void TFormMainLINK::Finish(int status) {
  if (finished_) return;
  finished_ = true;
  // FormClose: the timer stops for good, the receipt object goes.
  Timer1.stop();
  passNow_.stop();
  portRetry_.stop();
  if (printerCheck_) printerCheck_->Stop();
  status_->Stopping();
  // The event that ends the link (printer lost) still goes out.
  hook_->Finish();
  notifier_.Stopping();
  parts_->work.SetReceipt(nullptr);
  if (TrayIcon1 != nullptr) TrayIcon1->hide();
  QCoreApplication::exit(status);
}

}  // namespace kalvento
