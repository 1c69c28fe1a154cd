// The event hook with real programs: started once per event with its
// arguments and the status file's path, a program that hangs killed at its
// limit, a burst of events while it runs coalesced, and a missing or
// failing program said once in the link log. The time limit runs on a clock
// the test moves; waiting for a real program to end is the only wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DatabaseFixture.h"
#include "EventHook.h"

namespace kalvento {
namespace {

using namespace std::chrono_literals;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class EventHookTest : public ::testing::Test {
 protected:
  EventHookTest() { log_.FileName = folder_.Path() + "/LINK_log.txt"; }

  // A hook program: a shell script (the hook itself is started without a
  // shell, so a script needs its #! line like any program).
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Records "event|text|status file" a line.
  std::string Recorder() {
    return Script("record", "printf '%s|%s|%s\\n' \"$1\" \"$2\" \"$KALVENTO_STATUS_FILE\" >> " + Record() + "\n");
  }
  std::string Record() const { return folder_.Path() + "/events.txt"; }
  std::string LinkLog() const { return ReadWhole(log_.FileName); }

  // Polls until the running program has ended and nothing waits.
  bool Settle(EventHook& hook) {
    for (int i = 0; i < 1000; ++i) {
      hook.Poll();
      if (!hook.Running() && hook.Waiting() == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  EventHook Hook() {
    return EventHook([this] { return settings_; }, log_, [this] { return steady_; }, [this] { return epoch_; });
  }

  testing::TempFolder folder_;
  Log log_;
  EventHook::Settings settings_{"", 5000ms, 120, "/opt/kalvento/Logs/LINK_status.json"};
  std::chrono::steady_clock::time_point steady_{};
  std::int64_t epoch_ = 1'800'000'000;
};

// Runs, and is not a zombie waiting for a parent that does not reap.
bool Alive(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z") return false;
    std::this_thread::sleep_for(10ms);  // SIGKILL takes a moment to land
  }
  return true;
}

StatusSnapshot In(const std::string& state, std::int64_t since = 1'800'000'000) {
  StatusSnapshot status;
  status.state = state;
  status.stateSinceEpoch = since;
  status.writtenEpoch = since;
  for (const char* kind : {"receipt", "article", "text", "command", "other"}) status.counters.errorsByKind[kind] = 0;
  return status;
}

TEST_F(EventHookTest, EachChangeAPersonMustHearStartsTheProgramOnceWithItsNameTextAndTheStatusFile) {
  settings_.program = Recorder();
  EventHook hook = Hook();
  StatusSnapshot status = In("idle");
  hook.Publish(status);  // the first status only sets the scene

  status.file = "ABC_1.csv";
  status.state = "working on ABC_1.csv";
  hook.Publish(status);  // nothing to tell
  status.state = "waiting for paper";
  status.lastError.text = "Komanda 48: Nema BON papira!";
  hook.Publish(status);
  hook.Publish(status);  // the same state again: no second event
  ASSERT_TRUE(Settle(hook));
  status.state = "working on ABC_1.csv";
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));
  status.counters.errorsByKind["receipt"] = 1;
  status.lastReceipt.file = "ABC_1.csv";
  status.lastReceipt.answer = "err: Red 3 : line\r\nsecond line";
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));
  status.counters.errorsByKind["command"] = 1;  // not a receipt: nobody told
  status.state = "printer lost";
  status.lastError.text = "Komanda 48: Greska 3";
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));
  status.state = "idle";
  status.file.clear();
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));
  status.lastDayClose = {
      "000041", "2026-12-14 21:00:00", "differ", "day 000041 closed: books differ", "Z report 10.00, receipts 12.00",
      true};
  hook.Publish(status);
  hook.Publish(status);                   // the same attention: told once
  status.lastDayClose.attention = false;  // acknowledged
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));

  const std::string file = "|/opt/kalvento/Logs/LINK_status.json";
  EXPECT_EQ(Lines(ReadWhole(Record())),
            (std::vector<std::string>{
                "paper_out|waiting for paper (ABC_1.csv): Komanda 48: Nema BON papira!" + file,
                "paper_back|paper in, printing again" + file,
                "receipt_error|ABC_1.csv: err: Red 3 : line second line" + file,
                "printer_lost|printer lost (ABC_1.csv): Komanda 48: Greska 3" + file,
                "printer_back|printer answers again" + file,
                "day_close_attention|day 000041 closed: books differ: Z report 10.00, receipts 12.00" + file,
            }));
  EXPECT_EQ(LinkLog(), "");  // every run went well and said nothing
}

TEST_F(EventHookTest, StuckAsTheStatusCommandJudgesItAndMovingAgain) {
  settings_.program = Recorder();
  settings_.stuckAfterSeconds = 60;
  EventHook hook = Hook();
  StatusSnapshot status = In("waiting for paper", epoch_);
  hook.Publish(status);
  epoch_ += 60;
  hook.Poll();
  ASSERT_TRUE(Settle(hook));
  EXPECT_EQ(ReadWhole(Record()), "");  // at the limit, not past it
  epoch_ += 1;
  hook.Poll();
  ASSERT_TRUE(Settle(hook));
  hook.Poll();  // still stuck: said once
  status.state = "idle";
  status.stateSinceEpoch = epoch_;
  hook.Publish(status);
  ASSERT_TRUE(Settle(hook));

  // Idle with a file waiting: stuck once the file is older than the limit,
  // counting the time since it was counted.
  status.queue.waiting = 1;
  status.queue.oldestAgeSeconds = 50;
  status.writtenEpoch = epoch_;
  hook.Publish(status);
  epoch_ += 11;
  hook.Poll();
  ASSERT_TRUE(Settle(hook));
  epoch_ += 50;
  hook.Poll();
  ASSERT_TRUE(Settle(hook));

  const auto lines = Lines(ReadWhole(Record()));
  ASSERT_EQ(lines.size(), 4u) << ReadWhole(Record());
  EXPECT_EQ(
      lines[0].rfind("stuck|Brovinta is STUCK: \"waiting for paper\" for 61 s with 0 files waiting (limit 60 s)", 0),
      0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("paper_back|", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("unstuck|Brovinta moves again: idle", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("stuck|Brovinta is STUCK: \"idle\" for 61 s with 1 files waiting", 0), 0u) << lines[3];
}

TEST_F(EventHookTest, AProgramThatHangsIsKilledAtItsLimitWithWhatItsProcessGroupStartedAndSaidInTheLog) {
  const std::string pidFile = folder_.Path() + "/child.pid";
  // It starts a child of its own that would outlive it, says something,
  // and hangs.
  settings_.program = Script("hang", "sleep 300 & echo $! > " + pidFile + "\necho 'mail server slow' >&2\nwait\n");
  EventHook hook = Hook();
  hook.Raise("paper_out", "waiting for paper");
  ASSERT_TRUE(hook.Running());
  for (int i = 0; i < 500 && ReadWhole(pidFile).empty(); ++i) std::this_thread::sleep_for(10ms);
  const pid_t grandchild = std::stoi(ReadWhole(pidFile));

  steady_ += 4999ms;
  hook.Poll();
  std::this_thread::sleep_for(50ms);
  hook.Poll();
  EXPECT_TRUE(hook.Running());  // within its limit
  steady_ += 1ms;
  ASSERT_TRUE(Settle(hook));
  EXPECT_FALSE(Alive(grandchild));  // its own child went with it
  const std::string said = LinkLog();
  EXPECT_EQ(Count(said, "OnEvent paper_out: " + settings_.program + " prekinut posle vremenskog ogranicenja"), 1u)
      << said;
  EXPECT_NE(said.find("mail server slow"), std::string::npos) << said;
}

TEST_F(EventHookTest, EventsWhileItRunsWaitOnePerNameAndTheLatestOfANameGoesLast) {
  const std::string gate = folder_.Path() + "/gate";
  settings_.program =
      Script("slow",
             "while [ ! -e " + gate + " ]; do sleep 0.01; done\nprintf '%s|%s\\n' \"$1\" \"$2\" >> " + Record() + "\n");
  EventHook hook = Hook();
  hook.Raise("printer_lost", "lost 0");
  for (int i = 1; i <= 200; ++i) {
    hook.Raise(i % 2 == 1 ? "printer_back" : "printer_lost", "flap " + std::to_string(i));
    hook.Raise("receipt_error", "ABC_" + std::to_string(i) + ".csv: err");
    EXPECT_LE(hook.Waiting(), 3u);
  }
  EXPECT_TRUE(hook.Running());
  EXPECT_EQ(hook.Waiting(), 3u);
  std::ofstream(gate) << "";
  ASSERT_TRUE(Settle(hook));
  EXPECT_EQ(Lines(ReadWhole(Record())),
            (std::vector<std::string>{"printer_lost|lost 0", "printer_back|flap 199", "printer_lost|flap 200",
                                      "receipt_error|ABC_200.csv: err"}));
}

TEST_F(EventHookTest, AMissingOrFailingProgramIsSaidOnceUntilItWorksAgain) {
  settings_.program = folder_.Path() + "/not-there";
  EventHook hook = Hook();
  for (int i = 0; i < 3; ++i) hook.Raise("paper_out", "waiting for paper");
  ASSERT_TRUE(Settle(hook));
  std::string said = LinkLog();
  EXPECT_EQ(Count(said, "se ne moze pokrenuti: No such file or directory"), 1u) << said;

  settings_.program = Script("fails", "echo 'no route to mail host' >&2\nexit 3\n");
  for (const char* event : {"paper_out", "paper_back", "paper_out"}) {
    hook.Raise(event, "text");
    ASSERT_TRUE(Settle(hook));
  }
  said = LinkLog();
  EXPECT_EQ(Count(said, "zavrsio sa exit 3: no route to mail host"), 1u) << said;

  const std::string record = Recorder();
  settings_.program = record;
  hook.Raise("paper_back", "text");
  ASSERT_TRUE(Settle(hook));
  settings_.program = folder_.Path() + "/fails";
  hook.Raise("paper_out", "text");  // failing again after a success: said again
  ASSERT_TRUE(Settle(hook));
  EXPECT_EQ(Count(LinkLog(), "zavrsio sa exit 3"), 2u) << LinkLog();

  settings_.program.clear();  // no hook: events are dropped, nothing is said
  hook.Raise("paper_out", "text");
  EXPECT_FALSE(hook.Running());
  EXPECT_EQ(hook.Waiting(), 0u);
}

TEST_F(EventHookTest, FinishLetsTheEventThatEndsTheLinkGoOut) {
  settings_.program = Script("record-slowly", "sleep 0.2\nprintf '%s\\n' \"$1\" >> " + Record() + "\n");
  EventHook hook = Hook();
  hook.Raise("paper_out", "a");
  hook.Raise("printer_lost", "b");
  EXPECT_EQ(hook.Waiting(), 1u);
  hook.Finish();  // the test's steady clock stands still: the programs end on their own
  EXPECT_FALSE(hook.Running());
  EXPECT_EQ(Lines(ReadWhole(Record())), (std::vector<std::string>{"paper_out", "printer_lost"}));
}

}  // namespace
}  // namespace kalvento
