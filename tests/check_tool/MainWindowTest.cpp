// The check tool's window (offscreen) against simulated printers: both
// builds as a technician sees them, a click on Panel1, a window that keeps
// repainting but ignores input during a scan, the paper prompt in the message
// window, and a second start bringing the running tool to the front.
#include "Mainfpcheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "CheckToolMain.h"
#include "CheckToolOperators.h"
#include "ModalWatcher.h"
#include "NamedMutex.h"
#include "P00_framelogo.h"
#include "P00_msgform.h"
#include "ScanRig.h"
#include "SimulatorFixture.h"

namespace kalvento {
namespace {

using test::SimulatedPrinter;
using testing::ModalWatcher;
using testing::ScanRig;

// Qt allows one QApplication per process, so the first call creates it and later calls return the
// same object. It keeps references to argc and argv, which is why both are static, and it is never
// deleted, so it outlives every widget.
QApplication& App() {
  static int argc = 1;
  static char name[] = "check-tool-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);

// The picture goes to artifacts/ under the working directory, which is created if needed.
// ASSERT_TRUE returns from this helper only: a picture that can't be saved marks the test as
// failed, but the calling test goes on.
void SavePicture(QWidget& widget, const std::string& name) {
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / name;
  std::filesystem::create_directories(picture.parent_path());
  ASSERT_TRUE(widget.grab().save(QString::fromStdString(picture.string())));
  std::cout << "Screenshot: " << picture.string() << std::endl;
}

// Sends the press and the release straight to the widget, at its centre. sendEvent is synchronous,
// so whatever the click sets off has finished when this returns, including a whole scan and its
// modal box. The release carries NoButton as its button state, because by then the left button is
// no longer held.
void Click(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Lets the event loop run until `done` or the time is up.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  // The steady clock keeps the limit right when the system time is changed. A condition that never
  // holds turns this function into a plain wait with a running event loop, which some tests use to
  // let late events arrive.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so that a condition met by the last round of events still counts when the
  // time has just run out.
  return done();
}

class MainWindowTest : public ::testing::Test {
 protected:
  // The QApplication has to exist before a test builds its first widget, and the contact lines
  // have to be in the rig before a test calls rig_.Machine(). The full build shows the Mail entry
  // in its frame.
  MainWindowTest() {
    App();
    rig_.AddSettings("[Contact]\nMail=podrska@kalvento.rs\nWeb=www.kalvento.rs\nDownload=www.kalvento.rs/preuzmi\n");
  }
  ScanRig rig_;
};

TEST_F(MainWindowTest, BothBuildsAsTheTechnicianSeesThem) {
  const struct {
    CheckToolEdition edition;
    const char* action;
    const char* picture;
  } cases[] = {
      {CheckToolEdition::Full, "Proverite vezu sa FP-550 i Display", "proveravac-main.png"},
      {CheckToolEdition::Reduced, "Proveri vezu sa FP550", "proveravac-rs-main.png"},
  };
  // Each round builds a window of its own, which is destroyed before the next edition is tried.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    TFormFPCheck form(c.edition, rig_.Machine());
    form.show();
    ASSERT_TRUE(RunUntil([&] { return form.isVisible(); }));
    EXPECT_EQ(form.windowTitle(), "Kalvento - Proveravac v1.3.36");
    EXPECT_EQ(form.size(), QSize(472, 188));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    // QRect::center() works in whole pixels, so each of the two centres may be rounded; a total of
    // two pixels, horizontal and vertical together, is tolerated.
    EXPECT_LE((form.geometry().center() - form.screen()->availableGeometry().center()).manhattanLength(), 2)
        << "centred on the screen";

    EXPECT_EQ(form.Panel1->text(), c.action);
    EXPECT_EQ(form.Panel1->palette().color(QPalette::WindowText), kNavy);
    EXPECT_EQ(form.Panel1->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form.Panel2->text(), "Proveravac");
    EXPECT_EQ(form.Panel2->palette().color(QPalette::WindowText), kWhite);
    EXPECT_EQ(form.Panel2->palette().color(QPalette::Window), kNavy);
    EXPECT_EQ(form.Panel3->text(), "Kalvento solution");
    EXPECT_EQ(form.Panel3->palette().color(QPalette::WindowText), kNavy);
    EXPECT_EQ(form.Panel3->palette().color(QPalette::Window), kWhite);
    // A child's geometry() is in its parent's coordinates and rect() starts at 0,0, so this shows
    // that no panel is cut off at the window's edge.
    for (const QLabel* panel : {form.Panel1, form.Panel2, form.Panel3}) {
      EXPECT_TRUE(form.rect().contains(panel->geometry())) << panel->objectName().toStdString();
    }
    // The editions differ in what they create: the full one has Frame1 and a null LabelVersion,
    // the reduced one the reverse. The ASSERT_NE in each branch comes before the pointer is used.
    if (c.edition == CheckToolEdition::Full) {
      ASSERT_NE(form.Frame1, nullptr);
      EXPECT_EQ(form.LabelVersion, nullptr);
      EXPECT_EQ(form.Frame1->FrameLayout(), TFrame1::Layout::CheckTool);
      EXPECT_EQ(form.Frame1->LabelMail->text(), "podrska@kalvento.rs");
      EXPECT_TRUE(form.rect().contains(form.Frame1->geometry()));
      // With the fixed width of 472 the frame must start at x = 236 or further right.
      EXPECT_GE(form.Frame1->x(), form.width() / 2) << "at the lower right";
      EXPECT_GT(form.Frame1->y(), form.Panel1->geometry().bottom());
    } else {
      EXPECT_EQ(form.Frame1, nullptr);
      ASSERT_NE(form.LabelVersion, nullptr);
      EXPECT_EQ(form.LabelVersion->text(), "RS v1.3");
      EXPECT_TRUE(form.rect().contains(form.LabelVersion->geometry()));
    }
    SavePicture(form, c.picture);
  }
}

// Goes through a real mouse click, where other tests call Panel1Click() directly, so it also
// covers the way from the label to the scan.
TEST_F(MainWindowTest, AClickOnPanel1FindsThePrinterAndLeavesItsPortOpen) {
  SimulatedPrinter printer;
  rig_.Map("COM3", printer.Device());
  TFormFPCheck form(CheckToolEdition::Full, rig_.Machine());
  form.show();
  // The watcher has to be alive before the click. The result box is modal and runs its own event
  // loop inside Click(), and there only the watcher's timer presses OK; without it the test would
  // hang.
  ModalWatcher watcher;
  watcher.SaveNextBoxAs("proveravac-result.png");
  Click(form.Panel1);

  ASSERT_EQ(watcher.shown.size(), 1u);
  EXPECT_EQ(watcher.shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(watcher.shown[0].caption, "Kalvento - Proveravac v1.3.36");
  // rfind with position 0 tests for a prefix. The printer's clock comes next and differs from run
  // to run, so the comparison stops before it.
  EXPECT_EQ(watcher.shown[0].text.rfind("Stampac je na portu: COM3\n\nVreme u Stampacu je:\n\n", 0), 0u)
      << watcher.shown[0].text;
  // The middle part is fixed by the simulator's identity and is compared word for word, up to the
  // clock difference, whose value changes.
  EXPECT_NE(watcher.shown[0].text.find("\n\nDisplay JE Konektovan\n\nFirmware: 2.00SR 21MAY08 1330 (AC2A)\n"
                                       "Fiskalizovan: DA\nBroj uredjaja: DT554412\nRazlika sata"),
            std::string::npos)
      << watcher.shown[0].text;
  // The list ends with COM3: the scan stops at the first printer, so COM4 to COM12 are not
  // mentioned.
  EXPECT_EQ(watcher.shown[0].below, "Provereni portovi:<br>COM1 - ne postoji<br>COM2 - ne postoji<br>COM3 - FP-550");
  EXPECT_TRUE(form.Printer().ComPortFiskal().IsOpen());
  // The open port is known by the device path that COM3 is mapped to, not by its COM name.
  EXPECT_EQ(form.Printer().ComPortFiskal().Device(), printer.Device());
  EXPECT_FALSE(form.Scanning());
}

TEST_F(MainWindowTest, AFaultyPortGetsAnErrorBoxAndTheScanGoesOn) {
  SimulatedPrinter spoiled({"--corrupt-next", "4"});
  SimulatedPrinter printer;
  rig_.Map("COM2", spoiled.Device());
  rig_.Map("COM3", printer.Device());
  TFormFPCheck form(CheckToolEdition::Reduced, rig_.Machine());
  form.show();
  ModalWatcher watcher;
  form.Panel1Click();

  // The order matters: the error box for COM2 comes up during the scan, and the result for COM3
  // follows it. A scan that gave up at the faulty port would leave one box.
  ASSERT_EQ(watcher.shown.size(), 2u);
  EXPECT_EQ(watcher.shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(watcher.shown[0].text,
            "Uredaj na portu: COM2\n\nGreska!\n\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000");
  EXPECT_EQ(watcher.shown[1].icon, QMessageBox::Information);
}

TEST_F(MainWindowTest, DuringAScanTheWindowRepaintsButIgnoresTheOperator) {
  SimulatedPrinter switchedOff({"--power-off"});  // about six seconds of waiting
  rig_.Map("COM2", switchedOff.Device());
  TFormFPCheck form(CheckToolEdition::Full, rig_.Machine());
  form.show();
  ASSERT_TRUE(RunUntil([&] { return form.isVisible(); }));

  // Counts the paint events that reach the window. Returning false passes each event on, so the
  // window still paints itself.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  form.installEventFilter(&counter);

  int ticks = 0;
  bool pokedWhileScanning = false;
  // The longest time the event loop did not run while the scan was under way.
  std::chrono::steady_clock::duration longestStill{};
  // Set before the timer starts, so the gap before the first tick is measured too. With a 50 ms
  // timer a healthy gap is about 50 ms; a scan that blocked the event loop would show up as one
  // long gap.
  auto lastTick = std::chrono::steady_clock::now();
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    if (form.Scanning()) longestStill = std::max(longestStill, now - lastTick);
    lastTick = now;
    ++ticks;
    // Asks for a repaint at each tick. The paint event comes only when the event loop gets round
    // to it, so the paint count shows that the loop serves the window during the scan.
    form.update();
    // The tenth tick comes about half a second after the start (10 x 50 ms), well inside the wait
    // for the silent port. Ticks only grow, so the operator's input is sent once; if no scan were
    // running then, pokedWhileScanning would stay false and the test would fail.
    if (ticks == 10 && form.Scanning()) {
      // The operator clicks again, presses a key and tries to close the window.
      pokedWhileScanning = true;
      Click(form.Panel1);
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(form.Panel1, &key);
      form.close();
    }
  });
  clock.start(50);
  ModalWatcher watcher;
  const auto started = std::chrono::steady_clock::now();
  form.Panel1Click();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  clock.stop();
  // Gives a scan or a close that was merely postponed time to happen. The watcher is still alive,
  // so a second result box would be recorded and break the count below.
  RunUntil([] { return false; }, std::chrono::milliseconds(300));

  const auto stillMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestStill).count();
  std::cout << "scan of one silent port: " << seconds << " s, " << ticks << " timer ticks, " << counter.paints
            << " paints, event loop still for at most " << stillMs << " ms\n";
  EXPECT_TRUE(pokedWhileScanning);
  EXPECT_GT(seconds, 4.0) << "the silent port was waited for";
  // 500 ms is ten timer periods, which leaves room for a slow machine but not for a scan that
  // waits without serving events.
  EXPECT_LT(stillMs, 500) << "the event loop ran all through the scan";
  EXPECT_GT(counter.paints, 10) << "the window repainted";
  ASSERT_EQ(watcher.shown.size(), 1u) << "one scan, one result";
  EXPECT_EQ(watcher.shown[0].text.rfind("Ne postoji komunikacija!\n\nStampac se ne javlja", 0), 0u);
  EXPECT_TRUE(form.isVisible()) << "closing was refused during the scan";
  EXPECT_FALSE(form.Scanning());
}

// A device that answers garbage: the far end of a pseudo-terminal that sends
// a byte that is no reply every 100 ms, for as long as it lives. A probe of
// it lasts the exchange's longest bound, minutes.
class BabblingDevice {
 public:
  // grantpt and unlockpt have to come before anybody can open the far end. ptsname returns a
  // buffer that a later call may overwrite, so the path is copied into device_. The thread starts
  // last, when the descriptor is ready.
  BabblingDevice() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    device_ = ::ptsname(master_);
    babble_ = std::thread([this] {
      while (!stop_) {
        const char garbage = 'x';
        // A failed write is passed over, and the next round tries again.
        if (::write(master_, &garbage, 1) < 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  // The thread writes to master_ until it has ended, so the descriptor is closed only after the
  // join. The join may wait for the rest of a 100 ms sleep.
  ~BabblingDevice() {
    stop_ = true;
    babble_.join();
    ::close(master_);
  }
  BabblingDevice(const BabblingDevice&) = delete;
  BabblingDevice& operator=(const BabblingDevice&) = delete;
  const std::string& Device() const { return device_; }

 private:
  int master_ = -1;
  std::string device_;
  // Atomic because the test's thread sets it while the babbling thread reads it.
  std::atomic<bool> stop_{false};
  std::thread babble_;
};

TEST_F(MainWindowTest, AScanHeldByAGarbageAnsweringPortShowsWhereItIsAndCanBeCancelled) {
  BabblingDevice babbler;
  rig_.Map("COM2", babbler.Device());
  // One round cancels with the button, the other with Escape. Both use the same device, so the
  // second round also shows that COM2 can be scanned again after a cancelled scan.
  for (const bool byEscape : {false, true}) {
    TFormFPCheck form(CheckToolEdition::Full, rig_.Machine());
    form.show();
    ASSERT_TRUE(RunUntil([&] { return form.isVisible(); }));
    ModalWatcher watcher;
    watcher.SaveNextBoxAs(byEscape ? "check-tool-cancelled.png" : "check-tool-cancelled-button.png");
    std::vector<QString> progress;
    bool cancelShown = false;
    QTimer look;
    const auto started = std::chrono::steady_clock::now();
    // Runs inside the scan's own event handling, since Panel1Click() below does not return until
    // the scan is over. It samples every 50 ms, so a text that stands for less time can be missed.
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (!form.Scanning()) return;
      // Only a changed text is added, so the list holds the sequence of texts and not one entry
      // per tick.
      if (progress.empty() || progress.back() != form.LabelProgress->text())
        progress.push_back(form.LabelProgress->text());
      cancelShown = cancelShown || form.ButtonCancel->isVisible();
      // Held on COM2 for over a second: the technician has seen enough.
      if (form.LabelProgress->text().startsWith("Proverava se COM2 (2 od 12)... 1 s")) {
        // The picture is taken before the click, while the progress text and the cancel button are
        // still on show.
        if (!byEscape) SavePicture(form, "check-tool-scanning.png");
        if (byEscape) {
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(&form, &escape);
        } else {
          Click(form.ButtonCancel);
        }
      }
    });
    look.start(50);
    const ScanResult result = form.Panel1Click();
    look.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_TRUE(result.cancelled) << byEscape;
    EXPECT_LT(seconds, 60) << "cancelled, not waited out";
    EXPECT_TRUE(cancelShown) << byEscape;
    // COM1 is gone too fast to be seen; COM2 is shown, and then for how long.
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Proverava se COM2 (2 od 12)..."), progress.end());
    // The cancelled scan reports once, with its own text in place of the one for no communication.
    // The list breaks off at COM2, as the ports after it were not tried.
    ASSERT_EQ(watcher.shown.size(), 1u) << byEscape;
    EXPECT_EQ(watcher.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.shown[0].text, "Provera prekinuta!");
    EXPECT_EQ(watcher.shown[0].below, "Provereni portovi:<br>COM1 - ne postoji<br>COM2 - provera prekinuta");
    EXPECT_FALSE(form.Scanning());
    EXPECT_FALSE(form.ButtonCancel->isVisible());
    EXPECT_FALSE(form.LabelProgress->isVisible());
  }
}

TEST_F(MainWindowTest, ThePaperPromptGoesThroughTheMessageWindow) {
  SimulatedPrinter printer({"--paper-out"});
  TFormMsg window;
  MsgFormOperator messages(window);
  TtySerialLine line(printer.Device());
  PrinterPort port(line);
  TerminateRequest terminate;
  TFormFP fp(port, messages, terminate);
  ModalWatcher watcher;
  bool lockHeld = false;
  // The watcher calls this while the window is still up, and presses OK afterwards. So the lock
  // can be seen held, and the paper is back in before the printer is asked again.
  watcher.onMessageWindow = [&](TFormMsg&) {
    lockHeld = NamedMutex::Exists(TFormMsg::kLockName);
    printer.Control(R"({"paper":"in"})");
  };

  // The prompt appears and is closed inside this call; the answer is that of the question after
  // the paper change.
  EXPECT_TRUE(fp.IsDisplayConnected());
  ASSERT_EQ(watcher.shown.size(), 1u);
  EXPECT_TRUE(watcher.shown[0].messageWindow);
  EXPECT_EQ(watcher.shown[0].caption, "Vazna poruka");
  EXPECT_EQ(watcher.shown[0].text, kCheckToolPaperPrompt);
  EXPECT_TRUE(lockHeld) << "\"YellowMsg\" while the prompt is up";
  EXPECT_FALSE(NamedMutex::Exists(TFormMsg::kLockName));
}

TEST_F(MainWindowTest, ASecondStartIsRefusedAndBringsTheRunningToolToTheFront) {
  // The lock belongs to this test and not to the form. If another process already held the name,
  // the next line would stop the test.
  NamedMutex running(kInstanceLockName);  // as the running tool's start holds it
  ASSERT_TRUE(running.Owned());
  TFormFPCheck form(CheckToolEdition::Full, rig_.Machine());
  ASSERT_TRUE(form.ListensForFocus());
  form.showMinimized();
  ASSERT_TRUE(RunUntil([&] { return form.isMinimized(); }));

  ModalWatcher watcher;
  std::ostringstream unused;
  TellAlreadyRunning(true, unused);
  ASSERT_EQ(watcher.shown.size(), 1u);
  EXPECT_EQ(watcher.shown[0].text, "Neki od Kalvento programa je vec startovan!");
  // The window comes back through the event loop, so the test waits for it and doesn't look just
  // once.
  EXPECT_TRUE(RunUntil([&] { return !form.isMinimized(); })) << "the running tool came back";
  EXPECT_TRUE(form.isVisible());
}

TEST_F(MainWindowTest, TheReducedAndTheFullBuildSideBySideEachAnswersOnlyItsOwnCall) {
  // The reduced build started first, as on a till that has both.
  TFormFPCheck reduced(CheckToolEdition::Reduced, rig_.Machine());
  TFormFPCheck full(CheckToolEdition::Full, rig_.Machine());
  ASSERT_TRUE(reduced.ListensForFocus());
  ASSERT_TRUE(full.ListensForFocus());
  reduced.showMinimized();
  full.showMinimized();
  ASSERT_TRUE(RunUntil([&] { return reduced.isMinimized() && full.isMinimized(); }));

  // A refused second start of Proveravac calls the full tool.
  ModalWatcher watcher;
  std::ostringstream unused;
  // The box this opens is modal, so the watcher is needed to close it even though its record isn't
  // looked at here.
  TellAlreadyRunning(true, unused);
  EXPECT_TRUE(RunUntil([&] { return !full.isMinimized(); })) << "Proveravac came back";
  // Gives the reduced window time to react wrongly. Checked at once, it might still be minimized
  // only because its events had not been handled yet.
  RunUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(reduced.isMinimized()) << "Proveravac_RS did not take the call";
}

TEST_F(MainWindowTest, OnlyOneReducedBuildListensForTheFocusMessage) {
  TFormFPCheck first(CheckToolEdition::Reduced, rig_.Machine());
  // Built while the first is alive and holds the name; the order of construction decides which of
  // the two listens.
  TFormFPCheck second(CheckToolEdition::Reduced, rig_.Machine());
  EXPECT_TRUE(first.ListensForFocus());
  EXPECT_FALSE(second.ListensForFocus()) << "the name is taken; the second works on without it";
}

}  // namespace
}  // namespace kalvento
