// The running link's status, `Brovinta --status` and the printer trace,
// seen from outside on the real Brovinta and fp550-sim: a receipt, a burst
// of files, paper out, a power cut, and what the trace holds. A technician
// must be able to tell from them why a till does not print.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, which Status() relies on while the link has written nothing yet.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with every `root` written as "<root>".
std::string WithoutRoot(std::string text, const std::string& root) {
  // The search goes on from the place just replaced. `root` must not be empty: an empty string is
  // found at every position, so the loop would never end.
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    text.replace(at, root.size(), "<root>");
  }
  return text;
}

// Splits at each newline. A newline at the very end adds no empty last line, but empty lines in
// between are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The status file the link keeps; an empty object while there is none.
sim::Json Status(const LinkInstallation& shop) {
  // With `false` as the last argument a text that is not JSON gives a discarded value and does not
  // throw. A missing, empty or half-written file therefore ends up as the empty object below, and
  // a polling caller simply looks again.
  const sim::Json json = sim::Json::parse(ReadWhole(shop.LogsDir() + "/LINK_status.json"), nullptr, false);
  return json.is_object() ? json : sim::Json::object();
}

// An empty string means that no state could be read. It equals none of the states the tests wait
// for, so WaitForState() keeps polling.
std::string State(const LinkInstallation& shop) { return Status(shop).value("state", std::string()); }

// The whole state text must match: "working on ABC_1.csv" is not met by "working". This is
// polling, so a state that comes and goes between two looks is missed; StateWatch samples faster
// and keeps what it saw.
bool WaitForState(const LinkInstallation& shop, const std::string& state, std::chrono::milliseconds timeout = 20s) {
  return LinkInstallation::WaitUntil([&] { return State(shop) == state; }, timeout);
}

// Every state the status file shows while it runs, in order, each once.
class StateWatch {
 public:
  // The thread starts here and holds `shop` by reference, so the installation must outlive the
  // watch. In the test below it is declared first and thus destroyed last.
  explicit StateWatch(const LinkInstallation& shop)
      : thread_([this, &shop] {
          // One last look after the stop, so the state the test saw last is in.
          for (bool last = false; !last;) {
            // The flag is copied before the file is read. Were it read afterwards, a stop arriving
            // in between would end the loop on a sample older than the stop.
            last = stop_;
            const std::string state = State(shop);
            // Only repeats in a row are dropped. A state that comes back is recorded again, so
            // idle, working, idle stays three entries. Samples without a state are ignored.
            if (!state.empty() && (seen_.empty() || seen_.back() != state)) seen_.push_back(state);
            // A state that lasts less than about 5 ms can fall between two samples.
            if (!last) std::this_thread::sleep_for(5ms);
          }
        }) {}
  // A failed ASSERT leaves the test early. Destroying a thread that is still joinable would then
  // terminate the whole test program, so the destructor joins it as well.
  ~StateWatch() { Stop(); }
  // `seen_` has no lock. The join ends all writing before the reference is handed out, so the list
  // must not be read by another way while the thread runs. A second call finds nothing to join and
  // returns the same list.
  const std::vector<std::string>& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::string> seen_;
  // Must stay the last member: members are initialised in order of declaration, and the thread
  // uses `stop_` and `seen_` from its first moment.
  std::thread thread_;
};

TEST(LinkStatusTest, FollowsAReceiptFromIdleThroughItsWorkBackToIdleWithTheLastReceipt) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  ASSERT_TRUE(WaitForState(shop, "idle")) << Status(shop).dump(2);
  std::this_thread::sleep_for(600ms);  // a quiet spell: the next change is written at once

  // The watch starts before the file is dropped, so its first entry is the idle state from before
  // the work.
  StateWatch watch(shop);
  shop.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  // The answer file can be there before the status file has caught up. Waiting for "idle" alone
  // could be met by the idle state from before the receipt, hence the check of the last receipt's
  // file too.
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] { return State(shop) == "idle" && Status(shop)["last_receipt"].value("file", "") == "ABC_1.csv"; }, 5s))
      << Status(shop).dump(2);
  EXPECT_EQ(watch.Stop(), (std::vector<std::string>{"idle", "working on ABC_1.csv", "idle"}));

  // One snapshot serves all the checks below, so they describe the same moment.
  const sim::Json status = Status(shop);
  const auto printed = shop.Printer().Printed("fiscal_receipt");
  ASSERT_EQ(printed.size(), 1u);
  const sim::Json& receipt = status["last_receipt"];
  // Quantity 2 at 45.00 makes 90.00.
  EXPECT_EQ(receipt["total"], "90.00");
  EXPECT_EQ(receipt["answer"], "ok");
  // The simulator records its numbers as integers while the status file holds them as text, so
  // they are converted before the comparison.
  EXPECT_EQ(receipt["number"], std::to_string(printed[0]["receipt_no"].get<int>()));
  EXPECT_EQ(receipt["fiscal_number"], std::to_string(printed[0]["fiscal_no"].get<int>()));
  EXPECT_EQ(status["pid"], shop.Pid());
  EXPECT_EQ(status["printer"]["port"], "COM1");
  EXPECT_EQ(status["printer"]["device"], shop.Printer().Device());
  EXPECT_EQ(status["printer"]["firmware"], "2.00SR 21MAY08 1330,AC2A");
  EXPECT_EQ(status["printer"]["fiscalised"], "yes");
  EXPECT_EQ(status["printer"]["receipt"], "none");
  EXPECT_EQ(status["queue"]["waiting"], 0);
  EXPECT_EQ(status["counters"]["receipts"], 1);
  EXPECT_EQ(status["counters"]["errors"], 0);
  // The link's own count must equal the number of requests the simulator recorded since it
  // started, including those sent before the receipt.
  EXPECT_EQ(status["counters"]["commands"].get<int>(), static_cast<int>(shop.Printer().Printed("request").size()));

  const auto run = shop.RunProgram({"--status"});
  EXPECT_EQ(run.status, 0) << run.output;
  // rfind() with position 0 can match only at the very start, so this tests for a prefix. The
  // tests below use the same form.
  EXPECT_EQ(run.output.rfind("Brovinta is running (pid " + std::to_string(shop.Pid()) + ")\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("State:        idle"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Last receipt: ABC_1.csv"), std::string::npos) << run.output;
  const auto json = shop.RunProgram({"--status", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(sim::Json::parse(json.output, nullptr, false)["state"], "idle") << json.output;
}

// The burst arrives while the pass that took its first receipt waits for
// paper, so all of it certainly waits behind a pass under way: the status
// counts it as it arrives, not only once the next pass scans the folder.
TEST(LinkStatusTest, ShowsTheQueueWhileABurstWaits) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  // The paper goes out before the first receipt is dropped, so the pass that takes ABC_11 is sure
  // to halt in the middle.
  shop.Printer().Control(R"({"paper":"out"})");
  const std::string receipt = ReceiptCsv({"1001,0,Hleb,45.00,1", "1002,0,So,30.00,1"});
  shop.Drop("ABC_11.csv", receipt);
  ASSERT_TRUE(WaitForState(shop, "waiting for paper")) << Status(shop).dump(2);
  // Five receipts, ABC_12 to ABC_16, and one command make the six files waited for below. ABC_11
  // is already under way and is not counted as waiting.
  for (int i = 12; i <= 16; ++i) shop.Drop("ABC_" + std::to_string(i) + ".csv", receipt);
  shop.Drop("CMD_17.csv", "70\r\n");

  sim::Json busy;
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] {
        // The snapshot that met the condition is kept in `busy`, so the checks after the wait look
        // at that same moment and not at a later file.
        busy = Status(shop);
        return busy["queue"].value("waiting", 0) == 6;
      },
      20s))
      << Status(shop).dump(2);
  EXPECT_EQ(busy["state"], "waiting for paper");
  EXPECT_EQ(busy["file"], "ABC_11.csv");
  EXPECT_EQ(busy["queue"]["by_kind"], (sim::Json{{"ABC_", 5}, {"CMD_", 1}})) << busy.dump(2);
  EXPECT_EQ(busy["queue"]["folder"], shop.InboundDir());
  // The age depends on how fast the test runs, so only its presence and sign are checked.
  EXPECT_GE(busy["queue"]["oldest_age_seconds"].get<int>(), 0);
  const auto run = shop.RunProgram({"--status"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("State:        waiting for paper, ABC_11.csv under way"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Waiting:      6 (ABC_ 5, CMD_ 1)"), std::string::npos) << run.output;

  shop.Printer().Control(R"({"paper":"in"})");
  // The receipts are waited for one by one in the order they were dropped; each wait has its own
  // 60 seconds.
  for (int i = 11; i <= 16; ++i) EXPECT_TRUE(shop.WaitForAnswer("ABC_" + std::to_string(i) + ".ok", 60s)) << i;
  ASSERT_TRUE(shop.WaitForAnswer("CMD_17.ok"));
  ASSERT_TRUE(WaitForState(shop, "idle"));
  EXPECT_EQ(Status(shop)["queue"]["waiting"], 0);
  // ABC_11 to ABC_16 make six receipts; the command adds nothing to this counter.
  EXPECT_EQ(Status(shop)["counters"]["receipts"], 6);
}

// Follows one paper wait through three views: the status file at once, `--status` after the limit
// with exit status 1, and `--status` with exit status 0 again once both receipts are printed.
TEST(LinkStatusTest, PaperOutIsWaitingForPaperAndStuckOnceItLastsPastTheLimit) {
  LinkInstallation shop;
  // The limit is 2 seconds, and the 3 second sleep further down must stay longer than it.
  shop.AppendSettings("[Status]\nStuckAfter=2\n");
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Printer().Control(R"({"paper":"out"})");
  shop.Drop("ABC_21.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  shop.Drop("ABC_22.csv", ReceiptCsv({"1002,0,So,30.00,1"}));

  ASSERT_TRUE(WaitForState(shop, "waiting for paper")) << Status(shop).dump(2);
  const sim::Json status = Status(shop);
  EXPECT_EQ(status["file"], "ABC_21.csv");
  EXPECT_NE(status["last_error"]["text"].get<std::string>().find("Nema BON papira!"), std::string::npos)
      << status.dump(2);
  const auto bits = status["printer"]["status_bits"];
  // Looks for one bit among the names and leaves the rest open, since other bits may be set at the
  // same time.
  EXPECT_NE(std::find(bits.begin(), bits.end(), "#NoPaper"), bits.end()) << bits.dump();

  std::this_thread::sleep_for(3s);
  const auto stuck = shop.RunProgram({"--status"});
  EXPECT_EQ(stuck.status, 1) << stuck.output;
  // The compared text stops just before the duration, which differs from run to run.
  EXPECT_EQ(stuck.output.rfind("Brovinta is STUCK: \"waiting for paper\" for ", 0), 0u) << stuck.output;
  EXPECT_NE(stuck.output.find("Nema BON papira!"), std::string::npos) << stuck.output;
  EXPECT_NE(stuck.output.find("#NoPaper"), std::string::npos) << stuck.output;
  EXPECT_NE(stuck.output.find("State:        waiting for paper, ABC_21.csv under way"), std::string::npos)
      << stuck.output;

  shop.Printer().Control(R"({"paper":"in"})");
  ASSERT_TRUE(shop.WaitForAnswer("ABC_21.ok", 30s)) << shop.Output();
  ASSERT_TRUE(shop.WaitForAnswer("ABC_22.ok", 30s));
  ASSERT_TRUE(WaitForState(shop, "idle"));
  const auto running = shop.RunProgram({"--status"});
  EXPECT_EQ(running.status, 0) << running.output;
  EXPECT_EQ(Status(shop)["counters"]["receipts"], 2);
}

// Checks `--status` before the first start, when there is no status to show, and after the link
// has ended by itself, when the last one is still there. Both give exit status 3, but only the
// second prints a state.
TEST(LinkStatusTest, APowerCutIsPrinterLostAndTheEndedLinkIsNotRunning) {
  LinkInstallation shop;
  const auto none = shop.RunProgram({"--status"});
  EXPECT_EQ(none.status, 3) << none.output;
  EXPECT_EQ(none.output, "Brovinta is not running\n");
  const auto noneJson = shop.RunProgram({"--status", "--json"});
  EXPECT_EQ(noneJson.status, 3);
  EXPECT_EQ(noneJson.output, "");

  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Printer().Control(R"({"power":"off"})");
  // This receipt gives the link something to send to the printer that no longer answers.
  shop.Drop("ABC_31.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(WaitForState(shop, "printer lost", 60s)) << Status(shop).dump(2);
  EXPECT_EQ(shop.WaitExit(60s), 1) << shop.Output();

  const sim::Json status = Status(shop);
  EXPECT_EQ(status["state"], "printer lost");  // the end keeps the reason
  EXPECT_FALSE(status["last_error"]["text"].get<std::string>().empty());
  // A lower bound, because the exact number of retries depends on how the loss is met.
  EXPECT_GE(status["counters"]["retries"].get<int>(), 3);
  const auto ended = shop.RunProgram({"--status"});
  EXPECT_EQ(ended.status, 3) << ended.output;
  EXPECT_EQ(ended.output.rfind("Brovinta is not running; its last status, written ", 0), 0u) << ended.output;
  EXPECT_NE(ended.output.find("State:        printer lost"), std::string::npos) << ended.output;
}

// --- The printer trace -----------------------------------------------------

struct TraceLine {
  int seq;
  int cmd;
  std::string data;
  // Counts every sending of the frame, the answered one included: two refusals and then an answer
  // give attempts 3 and refusals 2.
  int attempts;
  int refusals;
};

// Each line must match the whole pattern. One that does not is reported as a test failure and left
// out, so a caller comparing the number of lines notices it too.
std::vector<TraceLine> ParseTrace(const std::string& text) {
  // The two raw strings join into a single pattern. It has five groups: seq, cmd, data, attempts
  // and refusals; the time, reply, status and duration are checked for form only.
  static const std::regex kLine(
      R"re(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} seq=(\d+) cmd=(\d+) data="([^"]*)" reply="[^"]*" )re"
      R"re(status=[0-9A-F]{12} \[[^\]]*\] e=\d+ attempts=(\d+) refusals=(\d+) ms=\d+$)re");
  std::vector<TraceLine> lines;
  for (const std::string& line : Lines(text)) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) {
      ADD_FAILURE() << "not a trace line: " << line;
      continue;
    }
    lines.push_back({std::stoi(match[1]), std::stoi(match[2]), match[3], std::stoi(match[4]), std::stoi(match[5])});
  }
  return lines;
}

TEST(PrinterTraceTest, OneLinePerExchangeOfAReceiptWithMaskedPasswordsAndTheRetriesOfARefusal) {
  LinkInstallation shop;
  const std::string trace = shop.LogsDir() + "/FP550_trace.txt";
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop("ABC_40.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_40.ok")) << shop.Output();
  ASSERT_TRUE(shop.WaitReady());  // the receipt's pass is over, with all its commands
  EXPECT_FALSE(std::filesystem::exists(trace)) << "the trace is off by default";

  // Switched on while the link runs.
  shop.AppendSettings("[Printer]\nTrace=1\n");
  // Taken before the next receipt, so that the requests sent while the trace was off are skipped
  // in the comparison below.
  const std::size_t requestsBefore = shop.Printer().Printed("request").size();
  // Set before the file is dropped, so the refusals hit the first command of this receipt, which
  // is the first line of the trace.
  shop.Printer().Control(R"({"refuse_next":2})");
  shop.Drop("ABC_41.csv", ReceiptCsv({"1001,0,Hleb,45.00,1", "1002,0,So,30.00,2"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_41.ok")) << shop.Output();
  ASSERT_TRUE(shop.WaitReady());

  const std::string text = ReadWhole(trace);
  const std::vector<TraceLine> lines = ParseTrace(text);
  const auto requests = shop.Printer().Printed("request");
  // One line for each request also means that the two repeated sendings add no lines of their own;
  // they show only in that line's counts.
  ASSERT_EQ(lines.size(), requests.size() - requestsBefore) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const sim::Json& request = requests[requestsBefore + i];
    EXPECT_EQ(lines[i].seq, request["seq"].get<int>()) << i;
    EXPECT_EQ(lines[i].cmd, request["cmd"].get<int>()) << i;
  }
  EXPECT_EQ(lines.front().attempts, 3) << text;  // two refusals, then the answer
  EXPECT_EQ(lines.front().refusals, 2) << text;
  EXPECT_EQ(shop.Printer().Printed("refusal").size(), 2u);
  const auto open = std::find_if(lines.begin(), lines.end(), [](const TraceLine& line) { return line.cmd == 48; });
  // An ASSERT, because `open` is dereferenced next and must not be the end iterator.
  ASSERT_NE(open, lines.end()) << text;
  EXPECT_EQ(open->data, "1;****,1");
  // Searches the whole trace and not just the line of command 48, so the password may not turn up
  // in a reply or another command either.
  EXPECT_EQ(text.find("4719"), std::string::npos) << "the operator password is in the trace";
}

// --- Nothing changes -------------------------------------------------------

// What a run of the same requests leaves behind, with the installation's own
// folder and the time stamps taken out.
struct Outcome {
  std::vector<std::pair<std::string, std::string>> answers;
  std::vector<std::string> linkLog;
  std::string sales;
  std::string payments;
  std::size_t receiptsPrinted = 0;
};

// Each call builds an installation of its own, so the two runs share no files or database. EXPECT
// is used throughout because a fatal ASSERT can stand only in a function returning void.
Outcome RunTheSameRequests(bool trace) {
  LinkInstallation shop;
  if (trace) shop.AppendSettings("[Printer]\nTrace=1\n");
  shop.Start();
  EXPECT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop("ABC_51.csv", ReceiptCsv({"1001,0,Hleb,45.00,2", "1002,0,So,30.00,1"}));
  EXPECT_TRUE(shop.WaitForAnswer("ABC_51.ok")) << shop.Output();
  shop.Drop("ABC_52.doc", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  EXPECT_TRUE(shop.WaitForAnswer("ABC_52.err"));
  shop.Drop("CMD_53.csv", "70\r\n");
  EXPECT_TRUE(shop.WaitForAnswer("CMD_53.ok"));
  shop.Drop("ABC_54.csv", ReceiptCsv({"1001,0,Hleb,abc,1"}));
  // Either answer will do for the price that is no number: what matters is that both runs give the
  // same one.
  EXPECT_TRUE(LinkInstallation::WaitUntil(
      [&] { return shop.Answer("ABC_54.ok").has_value() || shop.Answer("ABC_54.err").has_value(); }, 20s));
  EXPECT_TRUE(WaitForState(shop, "idle"));
  EXPECT_EQ(std::filesystem::exists(shop.LogsDir() + "/FP550_trace.txt"), trace);
  // The link is stopped before anything is collected, so the log and the database no longer change
  // while they are read.
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(30s), 0);

  Outcome outcome;
  for (const std::string& name : shop.AnswerNames()) {
    // Leaves only the answers to the four requests above, which the count of 4 in the test below
    // depends on.
    if (name.starts_with("CMD_ready")) continue;
    outcome.answers.emplace_back(name, WithoutRoot(shop.Answer(name).value_or(""), shop.Root()));
  }
  for (const std::string& line : Lines(ReadWhole(shop.LogsDir() + "/LINK_log.txt"))) {
    // The stamp is 19 characters and a space, hence 20. Lines no longer than that are kept whole,
    // since substr() throws when it starts beyond the end.
    const std::string text = line.size() > 20 ? line.substr(20) : line;  // after "yyyy-mm-dd hh:nn:ss "
    outcome.linkLog.push_back(WithoutRoot(text, shop.Root()));
  }
  outcome.sales = shop.Scalar("select list(art_id || ':' || kolicina || ':' || cena || ':' || iznos, '|') from sales");
  outcome.payments = shop.Scalar("select count(*) from payments");
  outcome.receiptsPrinted = shop.Printer().Printed("fiscal_receipt").size();
  return outcome;
}

TEST(PrinterTraceTest, NothingOfTheAnswersTheLinkLogOrTheDatabaseChangesWithTheTraceOn) {
  const Outcome without = RunTheSameRequests(false);
  const Outcome with = RunTheSameRequests(true);
  EXPECT_EQ(with.answers, without.answers);
  EXPECT_EQ(with.linkLog, without.linkLog);
  EXPECT_EQ(with.sales, without.sales);
  EXPECT_EQ(with.payments, without.payments);
  EXPECT_EQ(with.receiptsPrinted, without.receiptsPrinted);
  // Equality alone would also hold if both runs had done nothing. The fixed numbers pin it down:
  // only ABC_51 prints, and all four requests are answered.
  EXPECT_EQ(with.receiptsPrinted, 1u);
  EXPECT_EQ(with.answers.size(), 4u);
}

}  // namespace
}  // namespace kalvento::e2e
