// LinkInstallation: a throw-away installation of the link service with the
// real programs running on it, for end-to-end tests.
//
// The constructor lays out what the installer would (machine settings file
// named by KALVENTO_CONF, LINK.INI, the clean database and the project's
// Firebird settings under Other/, the log folder, a folder of its own for
// the named locks) and starts fp550-sim, whose terminal is COM1. The
// database file itself is left to the link, which copies the clean one when
// DbPath is missing. Start() runs `Brovinta --headless` as a child process
// with its standard output and error in a file (Output()).
//
// Files are dropped the way a well-behaved producer drops them: written
// under a hidden name and renamed into the inbound folder, so the link never
// sees them half-written unless a test wants exactly that.
//
//   LinkInstallation shop;
//   shop.Start();
//   shop.Drop("CMD_1.csv", "80\n");
//   ASSERT_TRUE(shop.WaitForAnswer("CMD_1.ok"));
//
// A test of the installer asks for a bare installation instead: only the
// simulator and the lock folder, and an empty root for the installer to fill;
// UseProgram() then names the installed Brovinta to run.
//
// The destructor kills a link still running. Failures to lay out or start
// throw std::runtime_error. Not thread-safe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "JsonText.h"
#include "SimulatorFixture.h"

namespace kalvento::e2e {

using namespace std::chrono_literals;

class LinkInstallation {
 public:
  struct Bare {};

  // simulatorArguments: fault flags or --pace for fp550-sim.
  explicit LinkInstallation(std::vector<std::string> simulatorArguments = {});
  // An empty Root() and no machine settings file: the test lays them out.
  explicit LinkInstallation(Bare, std::vector<std::string> simulatorArguments = {});
  ~LinkInstallation();
  LinkInstallation(const LinkInstallation&) = delete;
  LinkInstallation& operator=(const LinkInstallation&) = delete;

  test::SimulatedPrinter& Printer() { return printer_; }
  std::string Root() const { return folder_ / "inst"; }
  std::string InboundDir() const { return Root() + "/Exch/Lnk/To_FP"; }
  std::string AnswerDir() const { return Root() + "/Exch/Lnk/From_FP"; }
  std::string DbPath() const { return Root() + "/DataBase/Brovinta.fdb"; }
  std::string LockDir() const { return folder_ / "locks"; }
  // The machine settings file (what KALVENTO_CONF names for the link).
  std::string ConfPath() const { return folder_ / "kalvento.conf"; }

  // The link program that Start() and Spawn() run (default: the built one).
  void UseProgram(std::string program) { program_ = std::move(program); }

  // Puts the clean database at DbPath now (to change it before a start).
  void CopyCleanDatabase() const;

  // The rights the link runs with. Tests run as root, who may read, rename
  // and delete any file; a shop runs the link as an ordinary user, to whom
  // the permissions of files and folders apply. FilePermissionsApply starts
  // it as root without the capabilities that override them (DAC override,
  // DAC read search, file owner), and in the firebird group, whose folder
  // the database engine needs.
  enum class Rights { Root, FilePermissionsApply };

  // Starts another `Brovinta --headless` (the previous one must have ended,
  // unless a test starts a second instance on purpose); its pid.
  pid_t Start(Rights rights = Rights::Root);
  // Starts one more `Brovinta --headless` without making it the link this
  // object waits for (a second start).
  pid_t Spawn(Rights rights = Rights::Root) const;
  // Starts `Brovinta --headless` that kills itself (SIGKILL, a power cut)
  // just before it touches one file: `point` is "rename:NAME" (a rename
  // into NAME), "unlink:NAME" (its removal) or "open:NAME" (any open of
  // it), NAME a file name without folder. WaitExit then gives -SIGKILL.
  pid_t StartKilledAt(const std::string& point);
  pid_t Pid() const { return pid_; }
  bool Running();
  // Waits for the last started link to end: its exit status, or nullopt
  // when it still runs after `timeout` (or ended by a signal: -signal).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Waits for another process started by Run(...) to end.
  static std::optional<int> WaitPid(pid_t pid, std::chrono::milliseconds timeout);
  void Signal(int signal) const;
  // SIGKILL and wait.
  void Kill();
  // Everything the links started here wrote on standard output and error.
  std::string Output() const;

  // Runs the link program with `arguments` (e.g. {"--status"}) on this
  // installation and waits for it: its exit status (nullopt when it did not
  // end within `timeout`) and what it wrote on standard output and error.
  struct ProgramRun {
    std::optional<int> status;
    std::string output;
  };
  ProgramRun RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = 30s) const;

  // Adds `text` (whole lines, e.g. "[Printer]\nTrace=1\n") to the end of
  // the machine settings file.
  void AppendSettings(const std::string& text) const;
  std::string LogsDir() const { return Root() + "/Logs"; }

  // Writes `content` as the inbound file `name` at once (hidden name, then
  // rename). ConvertedPacket makes ".mlx" content from CSV text of a kind.
  void Drop(const std::string& name, const std::string& content) const;
  static std::string ConvertedPacket(const std::string& csvName, const std::string& csv);
  bool Waiting(const std::string& name) const;
  // The inbound folder in the order the file system lists it.
  std::vector<std::string> InboundListing() const;

  std::optional<std::string> Answer(const std::string& name) const;
  std::vector<std::string> AnswerNames() const;
  // Polls every 20 ms; true once `condition` holds.
  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  bool WaitForAnswer(const std::string& name, std::chrono::milliseconds timeout = 20s) const;
  // Drops a command file that does nothing (command::kReadinessProbe) and
  // waits for its answer: the link is then past its start-up and running
  // passes.
  bool WaitReady(std::chrono::milliseconds timeout = 30s);

  // First column of the first row of `sql`, read by isql-fb in a process of
  // its own while the link may hold the database open ("<none>" without a
  // row, "<null>" for null). Throws when isql-fb fails.
  std::string Scalar(const std::string& sql) const;

 private:
  testing::TempFolder folder_;
  test::SimulatedPrinter printer_;
  std::string program_ = KALVENTO_BROVINTA;
  pid_t SpawnWith(Rights rights, const std::string& killAt) const;

  pid_t pid_ = -1;
  int readyProbes_ = 0;
};

// A receipt file in CSV: one "art_id,0,name,price,quantity" line per sale,
// the end line.
std::string ReceiptCsv(const std::vector<std::string>& sales);

}  // namespace kalvento::e2e
