// Brovinta --status on a status file and a lock laid out by the test: the
// verdict (running, stuck, not running) and what it shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "DatabaseFixture.h"
#include "NamedMutex.h"
#include "StatusCommand.h"
#include "StatusJson.h"

namespace kalvento {
namespace {

// The ages in the table below are chosen around this limit: 2, 30 and 40 s lie within it, 90 s and
// more lie past it.
constexpr std::int64_t kStuckAfter = 60;

std::int64_t EpochNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A process id nobody has any more.
long long GonePid() {
  // The child ends at once and is reaped by waitpid. Until it is reaped it would stay a zombie,
  // and its id would still count as a process that exists.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which could
  // otherwise print the test output a second time.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// One row of the table. The lock, the status file and the process id in it are set independently,
// so a held lock can meet a status that another process left behind.
struct Case {
  const char* name;
  bool lockHeld;
  bool statusWritten;
  // True writes this test's own id, which is alive; false writes the id of a reaped child. It
  // matters only when statusWritten is set.
  bool ownPid;
  const char* state;
  std::int64_t stateAge;                   // seconds
  std::optional<std::int64_t> waitingAge;  // one ABC_ file that old waits
  // What Run returns: 0 for running, 1 for stuck or running without a status of its own, 3 for not
  // running.
  int expected;
  const char* headline;  // the first line starts so
};

// Lays out an install tree in one temporary folder and the settings file that points to it in
// another. The test body then adds the lock, the status file and a waiting file as its row asks.
class StatusCommandTest : public ::testing::TestWithParam<Case> {
 protected:
  StatusCommandTest() {
    std::filesystem::create_directories(root_ / "Logs");
    std::filesystem::create_directories(root_ / "Exch/Lnk/To_FP");
    std::ofstream(folder_ / "kalvento.conf")
        << "[Kalvento]\nLocal_Install_Dir=" << root_.Path() << "\n[Status]\nStuckAfter=" << kStuckAfter << "\n";
  }

  testing::TempFolder folder_;
  testing::TempFolder root_;
  // The process id keeps test processes that run side by side from seeing each other's lock as a
  // running link.
  const std::string lock_ = "StatusCommandTest-" + std::to_string(::getpid());
};

TEST_P(StatusCommandTest, JudgesTheLinkByItsLockItsStateAndWhatWaits) {
  const Case& c = GetParam();
  // Lives to the end of the test, so both calls of Run below find the lock in the same state.
  std::optional<NamedMutex> held;
  if (c.lockHeld) held.emplace(lock_);
  const std::int64_t now = EpochNow();
  std::string json;
  if (c.statusWritten) {
    StatusSnapshot status;
    status.pid = c.ownPid ? ::getpid() : GonePid();
    status.state = c.state;
    status.stateSince = "2026-12-15 08:00:00";
    // Ages are reckoned from this number, not from the fixed texts around it: with stateAge 3600
    // the headline must say "for 3600 s".
    status.stateSinceEpoch = now - c.stateAge;
    status.written = "2026-12-15 08:00:01";
    status.queue.folder = root_ / "Exch/Lnk/To_FP";
    json = StatusToJson(status);
    std::ofstream(root_ / "Logs/LINK_status.json") << json;
  }
  if (c.waitingAge) {
    const std::string path = root_ / "Exch/Lnk/To_FP/ABC_9.csv";
    std::ofstream(path) << "1001,0,Hleb,45.00,1\r\n";
    // Access and modification time are both set back, so a file created a moment ago looks as old
    // as the row wants, 120 s for instance.
    const timespec times[2] = {{now - *c.waitingAge, 0}, {now - *c.waitingAge, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  const StatusCommand command(MachineSettings(folder_ / "kalvento.conf"), lock_);
  EXPECT_EQ(command.StatusPath(), root_ / "Logs/LINK_status.json");
  EXPECT_EQ(command.StuckAfterSeconds(), kStuckAfter);
  std::ostringstream person;
  EXPECT_EQ(command.Run(false, person), c.expected) << person.str();
  // rfind with position 0 matches only at the very start, so the headline has to open the output.
  EXPECT_EQ(person.str().rfind(c.headline, 0), 0u) << person.str();
  // The state is shown whenever a status file exists, even when the link is gone or the file comes
  // from an earlier run.
  if (c.statusWritten) {
    EXPECT_NE(person.str().find("State:        " + std::string(c.state)), std::string::npos);
  }
  if (c.waitingAge && c.lockHeld && c.statusWritten && c.ownPid) {
    // Counted now, not as the link last wrote it.
    EXPECT_NE(person.str().find("Waiting:      1 (ABC_ 1)"), std::string::npos) << person.str();
  }

  std::ostringstream machine;
  EXPECT_EQ(command.Run(true, machine), c.expected);
  // The machine form is the status file's text unchanged, and nothing at all when there is none,
  // since json then stays empty. The verdict still comes through the return value.
  EXPECT_EQ(machine.str(), json);
}

// Idle is judged together with the files: 3600 s idle is fine with none waiting or with one 2 s
// old, but stuck with one of 120 s. Working past the limit is stuck by itself, as the row with 90
// s and no file shows. A held lock with a dead process id counts as no status.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusCommandTest,
    ::testing::Values(
        Case{"NoLinkNoStatus", false, false, false, "", 0, std::nullopt, 3, "Brovinta is not running\n"},
        Case{"NoLinkButItsLastStatus", false, true, false, "printer lost", 600, 600, 3,
             "Brovinta is not running; its last status, written 2026-12-15 08:00:01:"},
        Case{"LinkWithoutStatus", true, false, false, "", 0, std::nullopt, 1,
             "Brovinta is running but keeps no status"},
        Case{"LinkWithAnEarlierRunsStatus", true, true, false, "idle", 5, std::nullopt, 1,
             "Brovinta is running but keeps no status"},
        Case{"IdleLongWithNothingWaiting", true, true, true, "idle", 3600, std::nullopt, 0, "Brovinta is running (pid"},
        Case{"IdleLongWithAFileJustDropped", true, true, true, "idle", 3600, 2, 0, "Brovinta is running (pid"},
        Case{"IdleLongWithAFileWaitingLong", true, true, true, "idle", 3600, 120, 1,
             "Brovinta is STUCK: \"idle\" for 3600 s with 1 files waiting"},
        Case{"WorkingWithinTheLimit", true, true, true, "working on ABC_1.csv", 30, 40, 0, "Brovinta is running (pid"},
        Case{"WorkingPastTheLimit", true, true, true, "working on ABC_1.csv", 90, std::nullopt, 1,
             "Brovinta is STUCK: \"working on ABC_1.csv\" for 90 s"},
        Case{"WaitingForPaperPastTheLimit", true, true, true, "waiting for paper", 300, 200, 1,
             "Brovinta is STUCK: \"waiting for paper\" for 300 s with 1 files waiting (limit 60 s)"}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// "12s" shows that a number with a tail is refused whole, not read as 12. Each round rewrites the
// same file, because ofstream truncates it on opening.
TEST(StatusCommandSettings, AStuckLimitThatIsNoPositiveNumberIsTheDefault) {
  testing::TempFolder folder;
  for (const char* value : {"", "0", "-5", "ten", "12s"}) {
    std::ofstream(folder / "kalvento.conf") << "[Status]\nStuckAfter=" << value << "\n";
    EXPECT_EQ(StatusCommand(MachineSettings(folder / "kalvento.conf"), "x").StuckAfterSeconds(),
              StatusCommand::kDefaultStuckAfterSeconds)
        << value;
  }
}

}  // namespace
}  // namespace kalvento
