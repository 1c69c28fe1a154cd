// The programs Proveravac and Proveravac_RS themselves: --version, --scan on
// a remote shell against a simulated printer, and a second start while the
// tool's window runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "FocusListener.h"
#include "KalventoVersion.h"
#include "NamedMutex.h"
#include "ProgramRun.h"
#include "ScanRig.h"
#include "SimulatorFixture.h"

// Runs the two built programs as child processes and judges them by exit status and standard
// output. All tests but the version one first build a ScanRig, which exports the settings path and
// lock folder into this process's environment; children inherit both, so the rig has to stand
// before a program starts. Runs that end by themselves go through RunProgram, while RunningTool
// holds the one lasting window and WaitFor polls until that window is ready.
extern char** environ;

namespace kalvento {
namespace {

using test::SimulatedPrinter;
using testing::ScanRig;
using namespace std::chrono_literals;

using test::ProgramRun;

// Runs `program` with `arguments` (already quoted for the shell) in this
// test's environment (the rig's machine settings and lock folder); standard
// output only.
ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
  // The program text goes into the shell line unquoted, so a caller may put "env -u NAME" before
  // it; a path with spaces would be split.
  return test::RunCommandLine(program + " " + arguments + " 2>/dev/null");
}

TEST(CheckToolProgramTest, VersionOfBothBuilds) {
  const ProgramRun full = RunProgram(KALVENTO_PROVERAVAC, "--version");
  EXPECT_EQ(full.exitStatus, 0);
  EXPECT_EQ(full.output, std::string("Proveravac ") + kKalventoVersion + "\n");
  const ProgramRun reduced = RunProgram(KALVENTO_PROVERAVAC_RS, "--version");
  EXPECT_EQ(reduced.exitStatus, 0);
  EXPECT_EQ(reduced.output, std::string("Proveravac_RS ") + kKalventoVersion + "\n");
  // A misspelt option ends with 2, which keeps it apart from the 1 of a scan that finds no
  // printer.
  EXPECT_EQ(RunProgram(KALVENTO_PROVERAVAC, "--scna").exitStatus, 2);
}

TEST(CheckToolProgramTest, ScanWithoutWindowsFindsThePrinter) {
  ScanRig rig;
  // COM2 answers, but with spoiled data, so the scan has to report it and still go on to COM3.
  SimulatedPrinter spoiled({"--corrupt-next", "4"});
  SimulatedPrinter printer;
  rig.Map("COM2", spoiled.Device());
  rig.Map("COM3", printer.Device());
  const ProgramRun run = RunProgram(KALVENTO_PROVERAVAC, "--scan");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  // Clock and time difference change from run to run, so only their form is matched. regex_match
  // needs the whole output to fit, so an extra line fails too. The list ends at COM3: once a
  // printer is found, COM4 to COM12 are not tried.
  const std::regex expected(
      "Uredaj na portu: COM2\n\nGreska!\n\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000\n\n"
      "Stampac je na portu: COM3\n\nVreme u Stampacu je:\n\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\n\n"
      "Display JE Konektovan\n\n"
      "Firmware: 2\\.00SR 21MAY08 1330 \\(AC2A\\)\nFiskalizovan: DA\nBroj uredjaja: DT554412\n"
      "Razlika sata \\(stampac - racunar\\): [-+]\\d+ s\n\n"
      "Provereni portovi:\nCOM1 - ne postoji\nCOM2 - odgovara neispravno \\(greska 8\\)\nCOM3 - FP-550\n\n");
  EXPECT_TRUE(std::regex_match(run.output, expected)) << run.output;
  EXPECT_FALSE(NamedMutex::Exists("DravOnlyOneInstance")) << "released at the end";
}

TEST(CheckToolProgramTest, ScanOfOneChosenPort) {
  ScanRig rig;
  SimulatedPrinter printer;
  const ProgramRun run = RunProgram(KALVENTO_PROVERAVAC, "--scan --port " + printer.Device());
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  // rfind with start position 0 can match only at the beginning, so this means "starts with".
  EXPECT_EQ(run.output.rfind("Stampac je na portu: " + printer.Device() + "\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("\n\nProvereni portovi:\n" + printer.Device() + " - FP-550\n"), std::string::npos)
      << run.output;
  // In turn: no value after the option, a name that is not accepted, the option given twice, and
  // the option without a scan.
  for (const char* wrong : {"--port", "--port tty0", "--port COM1 --port COM2", "--version --port COM1"}) {
    EXPECT_EQ(RunProgram(KALVENTO_PROVERAVAC, wrong).exitStatus, 2) << wrong;
  }
}

TEST(CheckToolProgramTest, ScanWithoutAPrinterEndsWithOne) {
  ScanRig rig;
  const ProgramRun run = RunProgram(KALVENTO_PROVERAVAC_RS, "--scan");
  EXPECT_EQ(run.exitStatus, 1);
  // The rig maps all twelve ports to absent devices, so each must be listed as missing.
  std::string nothingAnywhere = "Ne postoji komunikacija!\n\n\n\nProvereni portovi:";
  for (int i = 1; i <= 12; ++i) nothingAnywhere += "\nCOM" + std::to_string(i) + " - ne postoji";
  nothingAnywhere += "\n\n";
  EXPECT_EQ(run.output, nothingAnywhere);

  // Started without a screen and without options, it scans as --scan does.
  const ProgramRun noScreen =
      RunProgram(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + KALVENTO_PROVERAVAC, "");
  // QT_QPA_PLATFORM is removed as well, because a value such as offscreen would let Qt open a
  // window without a screen.
  EXPECT_EQ(noScreen.exitStatus, 1);
  EXPECT_EQ(noScreen.output, nothingAnywhere);
}

// A running Proveravac window (offscreen), stopped at the end of the test.
class RunningTool {
 public:
  RunningTool() {
    char* const argv[] = {const_cast<char*>(KALVENTO_PROVERAVAC), nullptr};
    // posix_spawn returns the error instead of setting errno, and leaves the pid unspecified on
    // failure, hence the reset to -1.
    if (::posix_spawn(&pid_, KALVENTO_PROVERAVAC, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~RunningTool() {
    // Without this check a failed start would lead to kill(-1, SIGTERM), which signals every
    // process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting collects the child and makes sure it has ended before the test goes on.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process a second time.
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool Started() const { return pid_ > 0; }
  bool StillRunning() const {
    int status = 0;
    // With WNOHANG, waitpid returns 0 only while the child has not ended; an ended child gives its
    // pid and an error gives -1.
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// The condition is asked once more after the loop, so one that came true during the last sleep
// still counts. It must therefore bear being called again after success.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  return done();
}

TEST(CheckToolProgramTest, ASecondStartWhileTheToolRunsIsRefusedButTheReducedBuildRuns) {
  ScanRig rig;
  SimulatedPrinter printer;
  rig.Map("COM1", printer.Device());
  // Declared after the rig and so destroyed before it: the process is gone when the rig removes
  // its folder.
  RunningTool first;
  ASSERT_TRUE(first.Started());
  // The second start has to come after the lock is taken; any earlier, it could win the lock
  // itself and scan.
  ASSERT_TRUE(WaitFor([] { return NamedMutex::Exists("DravOnlyOneInstance"); }, 15s)) << "the first holds the lock";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(FocusListener::SocketPath("DravOnlyOne")); }, 15s));

  const ProgramRun second = RunProgram(KALVENTO_PROVERAVAC, "--scan");
  // A scan without a printer also ends with 1, so the message below is what proves the refusal.
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(second.output, "Neki od Kalvento programa je vec startovan!\n");
  EXPECT_TRUE(printer.Printed("request").empty()) << "the refused start asked no port";
  EXPECT_TRUE(first.StillRunning());

  const ProgramRun reduced = RunProgram(KALVENTO_PROVERAVAC_RS, "--scan");
  EXPECT_EQ(reduced.exitStatus, 0) << reduced.output;
  EXPECT_EQ(reduced.output.rfind("Stampac je na portu: COM1\n", 0), 0u) << reduced.output;
}

}  // namespace
}  // namespace kalvento
