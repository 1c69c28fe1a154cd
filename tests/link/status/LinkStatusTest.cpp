// LinkStatus as the link's work and the printer report to it, the JSON it
// publishes, and the count of waiting requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "DatabaseFixture.h"
#include "InboundQueue.h"
#include "LinkStatus.h"
#include "ScriptedSerialLine.h"
#include "StatusFile.h"
#include "StatusJson.h"

namespace kalvento {
namespace {

using namespace std::chrono_literals;

// Keeps a copy of each snapshot, so a test can count the publications and still read an earlier
// one after LinkStatus has moved on.
class Recording final : public StatusPublisher {
 public:
  void Publish(const StatusSnapshot& status) override {
    // Throws before storing, so a failed publication leaves no trace in the list.
    if (failing) throw std::runtime_error("disk full");
    published.push_back(status);
  }
  std::vector<StatusSnapshot> published;
  bool failing = false;
};

class LinkStatusTest : public ::testing::Test {
 protected:
  // A finished command as the printer layer reports it.
  void Exchange(int command, int error, std::array<std::uint8_t, 6> status = {}, const std::string& reply = {},
                int attempts = 1) {
    // The record is filled by hand and no command goes through the port. Each call overwrites all
    // five fields, so nothing carries over from the exchange before.
    record_.Command = command;
    record_.Error = error;
    record_.Status = status;
    record_.Reply = reply;
    record_.Attempts = attempts;
    status_.Exchanged(record_, 5ms);
  }
  // Past the interval, so that the next change is published at once.
  void LetIntervalPass() { clock_.Advance(LinkStatus::kMinInterval + 20ms); }
  // Valid from the start of a test, because constructing status_ already publishes "starting".
  const StatusSnapshot& Last() const { return publisher_.published.back(); }

  testing::TempFolder inbound_;
  Recording publisher_;
  // Its monotonic time moves only when a test moves it.
  FixedClock clock_{LocalTime{2026, 12, 15, 9, 30, 0, 0}, Clock::MonotonicTime{}};
  // Needed only to construct port_, which in turn is needed to construct record_.
  testing::ScriptedSerialLine line_;
  PrinterPort port_{line_};
  FPCommand00 record_{port_};
  // Must stay the last member: its construction publishes, so publisher_, inbound_ and clock_ have
  // to exist already.
  LinkStatus status_{publisher_, [this] { return inbound_.Path(); }, "COM1", "/dev/ttyUSB0", clock_};
};

TEST_F(LinkStatusTest, FollowsAReceiptAndPublishesAtMostOnceAnInterval) {
  ASSERT_EQ(publisher_.published.size(), 1u);
  EXPECT_EQ(Last().state, "starting");
  EXPECT_EQ(Last().pid, ::getpid());
  EXPECT_EQ(Last().started, "2026-12-15 09:30:00");
  EXPECT_EQ(Last().printer.port, "COM1");
  EXPECT_EQ(Last().printer.device, "/dev/ttyUSB0");

  status_.Idle();  // right after "starting": waits
  // Flush does not force a publication; inside the interval the pending change is kept, and the
  // Flush after the interval sends it.
  status_.Flush();
  EXPECT_EQ(publisher_.published.size(), 1u);
  LetIntervalPass();
  status_.Flush();
  ASSERT_EQ(publisher_.published.size(), 2u);
  EXPECT_EQ(Last().state, "idle");
  status_.Flush();  // nothing new
  status_.Idle();   // no change
  EXPECT_EQ(publisher_.published.size(), 2u);

  LetIntervalPass();
  // Sets the wall time that stateSince must show for the new state.
  clock_.Set(LocalTime{2026, 12, 15, 9, 31, 0, 0});
  status_.Working("ABC_1.csv");
  ASSERT_EQ(publisher_.published.size(), 3u);  // the first change after a quiet spell goes at once
  EXPECT_EQ(Last().state, "working on ABC_1.csv");
  EXPECT_EQ(Last().stateSince, "2026-12-15 09:31:00");
  // The firmware is taken from the first two comma-separated fields of this reply, "2.00SR 21MAY08
  // 1330" and "AC2A". The 0x08 in the last status byte reads as IsFiscalized.
  Exchange(90, 0, {0, 0, 0, 0, 0, 0x08}, "2.00SR 21MAY08 1330,AC2A,0,1,DT554412");
  // Three attempts count as two retries. The numbers in this reply, 17 and 5, are later replaced
  // by 18 and 6 from command 56.
  Exchange(48, 0, {0, 0, 0x08, 0, 0, 0x08}, "17,5", 3);
  Exchange(56, 0, {0, 0, 0, 0, 0, 0x08}, "18,6");
  status_.Answered("ABC_1.mlx", "90.00", true);
  status_.Idle();
  EXPECT_EQ(publisher_.published.size(), 3u);
  LetIntervalPass();
  status_.Flush();
  // Five reports (three exchanges, the answer and Idle) fall within one interval and come out as a
  // single snapshot showing the final state.
  ASSERT_EQ(publisher_.published.size(), 4u);

  const StatusSnapshot& now = Last();
  EXPECT_EQ(now.state, "idle");
  EXPECT_EQ(now.file, "");
  EXPECT_EQ(now.lastReceipt.file, "ABC_1.csv");
  EXPECT_EQ(now.lastReceipt.number, "18");
  EXPECT_EQ(now.lastReceipt.fiscalNumber, "6");
  EXPECT_EQ(now.lastReceipt.total, "90.00");
  EXPECT_EQ(now.lastReceipt.answer, "ok");
  EXPECT_EQ(now.printer.firmware, "2.00SR 21MAY08 1330,AC2A");
  EXPECT_EQ(now.printer.fiscalised, "yes");
  EXPECT_EQ(now.printer.receipt, "none");
  // The six status bytes written as hexadecimal, two digits each; these are the bytes of the
  // latest exchange, so the open receipt seen during command 48 is gone.
  EXPECT_EQ(now.printer.statusBytes, "000000000008");
  EXPECT_EQ(now.printer.statusBits, std::vector<std::string>{"IsFiscalized"});
  EXPECT_EQ(now.counters.receipts, 1);
  EXPECT_EQ(now.counters.commands, 3);
  EXPECT_EQ(now.counters.retries, 2);
  EXPECT_EQ(now.counters.errors, 0);
  EXPECT_EQ(now.lastError.text, "");
}

TEST_F(LinkStatusTest, PaperAndALostPrinterArePublishedAtOnceAndLastUntilThePrinterAnswers) {
  status_.Working("ABC_2.csv");
  // Taken as a baseline, because whether Working was published at once depends on the interval and
  // is not the point here.
  const std::size_t before = publisher_.published.size();
  Exchange(48, 99, {0, 0, 0x01, 0, 0, 0x08});
  ASSERT_EQ(publisher_.published.size(), before + 1);  // at once, whatever the interval
  EXPECT_EQ(Last().state, "waiting for paper");
  EXPECT_EQ(Last().file, "ABC_2.csv");
  EXPECT_EQ(Last().lastError.text, "Komanda 48: Nema BON papira!");
  EXPECT_EQ(Last().printer.statusBits, (std::vector<std::string>{"#NoPaper", "IsFiscalized"}));
  const std::string since = Last().stateSince;

  clock_.Set(LocalTime{2026, 12, 15, 9, 35, 0, 0});
  Exchange(48, 99, {0, 0, 0x01, 0, 0, 0x08});  // the prompt sends it again
  LetIntervalPass();
  status_.Flush();
  EXPECT_EQ(Last().state, "waiting for paper");
  // The clock has moved on to 09:35, but a repeated paper error is the same state, so its start
  // time stays.
  EXPECT_EQ(Last().stateSince, since);

  const std::size_t paperBack = publisher_.published.size();
  Exchange(48, 0, {0, 0, 0x08, 0, 0, 0x08}, "19,7");
  ASSERT_EQ(publisher_.published.size(), paperBack + 1);
  // Once the command succeeds the state returns to the file under way, not to idle.
  EXPECT_EQ(Last().state, "working on ABC_2.csv");
  EXPECT_EQ(Last().printer.receipt, "fiscal receipt open");

  // Four attempts without an answer add three retries. The status bytes passed here are all zero
  // and must not replace the last ones received.
  Exchange(52, 3, {}, {}, 4);
  EXPECT_EQ(Last().state, "printer lost");
  EXPECT_EQ(Last().lastError.text, "Komanda 52: Stampac se ne javlja - proverite stampac i kabl!");
  // The bytes of the last reply stay: a printer that is gone sends none.
  EXPECT_EQ(Last().printer.receipt, "fiscal receipt open");
  status_.Answered("Comm", "Stampac se ne javlja", false);
  status_.Idle();  // the pass ends: still lost
  // rfind with position 0 tests for a prefix. Passing the state's own start as the current time
  // makes the elapsed time zero.
  EXPECT_EQ(StatusForPerson(Last(), Last().stateSinceEpoch)
                .rfind("State:        printer lost, ABC_2.csv under way (since ", 0),
            0u);
  status_.Stopping();
  // Stopping does not cover up a lost printer: the last published state still tells why the link
  // ended.
  EXPECT_EQ(Last().state, "printer lost");
  // Two paper errors, one silent printer and one failed answer add up to a single error, so a
  // failed exchange is not counted for itself.
  EXPECT_EQ(Last().counters.errors, 1);
  EXPECT_EQ(Last().counters.retries, 3);
}

TEST_F(LinkStatusTest, AStopIsPublishedAtOnceAndAFailingPublisherIsNoFailure) {
  Exchange(39, 100, {0x20, 0, 0, 0, 0, 0x08});  // the start's "close it if open"
  // Error 100 on command 39 is an expected outcome at the start, so it is not recorded as the last
  // error.
  EXPECT_EQ(status_.Snapshot().lastError.text, "");
  status_.Failed("Komanda 69 - Zatvaranje dana neuspesno\nGreska 100!");
  EXPECT_EQ(status_.Snapshot().lastError.text, "Komanda 69 - Zatvaranje dana neuspesno\nGreska 100!");
  status_.Answered("ABC_3.mlx", "Red 2 : nepoznat artikal", false);
  publisher_.failing = true;
  LetIntervalPass();
  // The publisher throws inside this call; LinkStatus has to absorb it, or a full disk would stop
  // the link's work.
  EXPECT_NO_THROW(status_.Working("CMD_4.csv"));
  publisher_.failing = false;
  status_.Stopping();
  EXPECT_EQ(Last().state, "stopping");
  EXPECT_EQ(Last().lastReceipt.file, "ABC_3.mlx");
  EXPECT_EQ(Last().lastReceipt.answer, "err: Red 2 : nepoznat artikal");
  // The second argument of Answered is the total when the answer is good and the error text when
  // it is not, so a failed receipt has no total.
  EXPECT_EQ(Last().lastReceipt.total, "");
  // The failed answer replaces the earlier text from Failed and is prefixed with the file it
  // belongs to.
  EXPECT_EQ(Last().lastError.text, "ABC_3.mlx: Red 2 : nepoznat artikal");
}

// A receipt's answer can come after its pass (owed, written by the next
// pass) or from the next start of the link, which is told the file the last
// run was working on: either way the producer's name is shown.
TEST_F(LinkStatusTest, TheLastReceiptKeepsTheProducersNameWhenItsAnswerComesLater) {
  status_.Working("ABC_7.csv");
  status_.Idle();
  status_.Working("CMD_2.csv");
  status_.Idle();
  // The answer carries the .mlx name, while the producer dropped ABC_7.csv. The two are matched by
  // the name without its extension, even though CMD_2.csv has been worked on in between.
  status_.Answered("ABC_7.mlx", "12.00", true);
  EXPECT_EQ(status_.Snapshot().lastReceipt.file, "ABC_7.csv");

  status_.RememberProducerName("ABC_8.txt");  // what the last run was working on
  status_.Answered("ABC_8.mlx", "5.00", true);
  EXPECT_EQ(status_.Snapshot().lastReceipt.file, "ABC_8.txt");
  status_.Answered("ABC_9.mlx", "5.00", true);  // never seen under another name
  EXPECT_EQ(status_.Snapshot().lastReceipt.file, "ABC_9.mlx");
}

TEST_F(LinkStatusTest, TheQueueIsCountedByKindWhenPublished) {
  const auto drop = [&](const std::string& name, int ageSeconds) {
    const std::string path = inbound_ / name;
    std::ofstream(path) << "x";
    const auto when = std::chrono::system_clock::now() - std::chrono::seconds(ageSeconds);
    // utimensat takes the access time first and the modification time second. Both are whole
    // seconds, so a file can seem up to a second older than asked for.
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0},
                               {std::chrono::system_clock::to_time_t(when), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  };
  drop("ABC_1.csv", 30);
  drop("abc_2.mlx", 5);
  drop("CMD_3.csv", 90);
  drop("txt_4.csv", 1);
  drop("ART-5.mlx", 1);
  drop(".ABC_6.mlx.claimed", 500);  // under way, not waiting
  drop("Racun.mlx", 500);           // no request of the link
  // The name has a request's prefix, but a directory is not a request.
  std::filesystem::create_directory(inbound_ / "ABC_7.d");

  LetIntervalPass();
  status_.Idle();
  const StatusSnapshot::Queue& queue = Last().queue;
  EXPECT_EQ(queue.folder, inbound_.Path());
  EXPECT_EQ(queue.waiting, 5);
  // Kinds are matched without regard to case and reported in capitals: abc_2.mlx counts as ABC_
  // and txt_4.csv as TXT_.
  EXPECT_EQ(queue.byKind, (std::map<std::string, int>{{"ABC_", 2}, {"ART-", 1}, {"CMD_", 1}, {"TXT_", 1}}));
  // The oldest request is CMD_3.csv at 90 s, with some room for rounding and a slow run. Counting
  // either of the 500 s files would break the upper limit.
  EXPECT_GE(queue.oldestAgeSeconds, 89);
  EXPECT_LE(queue.oldestAgeSeconds, 95);
  EXPECT_EQ(StatusOneLine(Last()), "idle - 5 waiting");

  // A folder that does not exist counts as empty and raises no error.
  EXPECT_EQ(CountWaiting(inbound_ / "missing", 0).waiting, 0);
}

// Once the pass has scanned, the status counts from that scan: what it took
// up since leaves the count, and the folder is not read again (a file that
// arrived meanwhile and was not reported by the watch waits for the next scan).
TEST_F(LinkStatusTest, AfterAScanTheQueueIsTheScansLessWhatThePassTookUp) {
  // Ages are measured against the system's time, not the fixture's clock_, so the times given to
  // the scan must come from there too.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  WaitingFiles scanned;
  scanned.Add("ABC_1.csv", now - 30);
  scanned.Add("abc_2.mlx", now - 5);
  scanned.Add("CMD_3.csv", now - 90);
  scanned.Add("CMD_3.csv", now - 1);  // met twice: its first time holds
  scanned.Add("Racun.mlx", now - 500);
  scanned.Add(".ABC_6.mlx.claimed", now - 500);
  // On disk but not in the scan: a count of 4 below would mean the folder had been read again.
  std::ofstream(inbound_ / "ABC_9.csv") << "x";

  LetIntervalPass();
  status_.Waiting(scanned);
  // ABC_1.csv, abc_2.mlx and CMD_3.csv, which is counted once although it was added twice.
  EXPECT_EQ(Last().queue.waiting, 3);
  EXPECT_EQ(Last().queue.byKind, (std::map<std::string, int>{{"ABC_", 2}, {"CMD_", 1}}));
  EXPECT_GE(Last().queue.oldestAgeSeconds, 89);
  EXPECT_LE(Last().queue.oldestAgeSeconds, 95);

  LetIntervalPass();
  status_.Working("CMD_3.csv");
  // Taking up CMD_3.csv removes its kind from the map instead of leaving a zero, and the oldest
  // age falls from 90 s to the 30 s of ABC_1.csv.
  EXPECT_EQ(Last().queue.waiting, 2);
  EXPECT_EQ(Last().queue.byKind, (std::map<std::string, int>{{"ABC_", 2}}));
  EXPECT_GE(Last().queue.oldestAgeSeconds, 29);
  EXPECT_LE(Last().queue.oldestAgeSeconds, 35);

  status_.Working("abc_2.mlx");
  status_.Working("ABC_1.csv");
  status_.Working("ABC_404.csv");  // not met by the scan: nothing to take away
  LetIntervalPass();
  status_.Idle();
  EXPECT_EQ(Last().queue.waiting, 0);
  EXPECT_TRUE(Last().queue.byKind.empty());
  EXPECT_EQ(Last().queue.oldestAgeSeconds, 0);
}

// A file the folder's watch reports during a pass is counted at once, with
// its own time; what is not a waiting request is not.
TEST_F(LinkStatusTest, AFileThatArrivesDuringAPassIsCountedAtOnce) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  WaitingFiles scanned;
  scanned.Add("ABC_1.csv", now - 30);
  LetIntervalPass();
  status_.Waiting(scanned);
  LetIntervalPass();
  status_.Working("ABC_1.csv");
  // The scan's only file is taken up, so whatever is counted later must come from Arrived.
  ASSERT_EQ(Last().queue.waiting, 0);

  std::ofstream(inbound_ / "ABC_2.csv") << "x";
  std::ofstream(inbound_ / "cmd_3.csv") << "x";
  std::ofstream(inbound_ / "Racun.mlx") << "x";
  std::ofstream(inbound_ / ".ABC_4.csv.part") << "x";
  std::filesystem::create_directory(inbound_ / "ABC_5.d");
  // A link to a regular file that is itself a valid request; it must not be counted as a second
  // one.
  std::filesystem::create_symlink(inbound_ / "ABC_2.csv", inbound_ / "ABC_6.csv");
  const auto when = std::chrono::system_clock::now() - 90s;
  // Dates the file 90 s back, so the age check below can tell the file's own time from the moment
  // it was reported.
  const timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0},
                             {std::chrono::system_clock::to_time_t(when), 0}};
  ::utimensat(AT_FDCWD, (inbound_ / "cmd_3.csv").c_str(), times, 0);
  LetIntervalPass();
  for (const char* name : {"ABC_2.csv", "cmd_3.csv", "Racun.mlx", ".ABC_4.csv.part", "ABC_5.d", "ABC_6.csv",
                           "ABC_7.csv" /* gone again (taken, or its producer took it back) */}) {
    status_.Arrived(name);
  }
  LetIntervalPass();
  status_.Flush();
  // Of the seven names reported only ABC_2.csv and cmd_3.csv count. The others are of no known
  // kind, a hidden partial file, a directory, a link and a file that is not there.
  EXPECT_EQ(Last().queue.waiting, 2);
  EXPECT_EQ(Last().queue.byKind, (std::map<std::string, int>{{"ABC_", 1}, {"CMD_", 1}}));
  EXPECT_GE(Last().queue.oldestAgeSeconds, 89);
  EXPECT_LE(Last().queue.oldestAgeSeconds, 95);

  const std::size_t published = publisher_.published.size();
  LetIntervalPass();
  status_.Arrived("ABC_2.csv");  // reported again (closed once more): no change
  status_.Flush();
  // The interval has passed, so the missing publication can only mean that nothing changed.
  EXPECT_EQ(publisher_.published.size(), published);
  status_.Working("cmd_3.csv");
  EXPECT_EQ(Last().queue.waiting, 1);
}

TEST(StatusFileTest, WritesTheWholeStatusAndSaysAFailureOnceInTheLinkLog) {
  testing::TempFolder folder;
  std::string logs = folder / "Logs";
  Log linkLog;
  linkLog.FileName = folder / "LINK_log.txt";
  // The folder is asked for through the lambda, which reads logs by reference, so assigning to
  // logs redirects the next Publish.
  StatusFile file([&] { return logs; }, linkLog);
  StatusSnapshot status;
  status.state = "idle";

  file.Publish(status);
  // Reads the file back through the parser, which also shows that what was written is complete
  // JSON.
  EXPECT_EQ(StatusFromJson([&] {
              std::ifstream in(StatusFile::PathIn(logs));
              return std::string(std::istreambuf_iterator<char>(in), {});
            }())
                ->state,
            "idle");
  EXPECT_FALSE(std::filesystem::exists(linkLog.FileName));

  // A logs folder that cannot be: a plain file stands in its way.
  std::ofstream(folder / "blocker") << "x";
  // No directory can be created below a plain file, so this fails whatever the user's permissions.
  logs = folder / "blocker/Logs";
  file.Publish(status);
  file.Publish(status);
  const auto lines = [&] {
    std::ifstream in(linkLog.FileName);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      EXPECT_NE(line.find("Status linka se ne moze upisati: "), std::string::npos) << line;
      ++count;
    }
    return count;
  };
  // Two failures in a row give one line; the second is recognised as a repeat.
  EXPECT_EQ(lines(), 1);
  logs = folder / "Logs";
  file.Publish(status);  // works again: the next failure is said again
  logs = folder / "blocker/Logs";
  file.Publish(status);
  // The success in between ends the silence, so the third failure adds the second line.
  EXPECT_EQ(lines(), 2);
}

TEST(StatusJsonTest, EveryMemberComesBackAndForeignTextReadsAsEmpty) {
  StatusSnapshot status;
  status.version = "7.4.50";
  status.pid = 4242;
  status.started = "2026-12-15 08:00:00";
  status.state = "working on ABC_1.csv";
  status.file = "ABC_1.csv";
  status.stateSince = "2026-12-15 08:10:00";
  status.stateSinceEpoch = 1'797'000'000;
  status.written = "2026-12-15 08:10:01";
  status.writtenEpoch = 1'797'000'001;
  // The order is port, device, status bytes, status bits, receipt, fiscalised, firmware and time,
  // as the values in the expected text below show.
  status.printer = {"COM1",
                    "/dev/ttyUSB0",
                    "000000000008",
                    {"IsFiscalized"},
                    "none",
                    "yes",
                    "2.00SR 21MAY08 1330,AC2A",
                    "2026-12-15 08:10:01"};
  status.queue.folder = "/opt/kalvento/Exch/Lnk/To_FP";
  status.queue.waiting = 3;
  status.queue.byKind = {{"ABC_", 2}, {"CMD_", 1}};
  status.queue.oldestAgeSeconds = 12;
  status.lastReceipt = {"ABC_0.csv", "17", "5", "90.00", "ok", "2026-12-15 08:09:00"};
  status.lastError = {"Komanda 48: Nema BON papira!\nStatus", "2026-12-15 08:05:00"};
  status.counters = {4, 1, 120, 2, {}};
  status.lastDayClose = {
      "000041", "2026-12-14 21:00:00", "differ", "day 000041 closed: books differ", "Z izvestaj bez odgovora", true};

  const std::string json = StatusToJson(status);
  const auto back = StatusFromJson(json);
  ASSERT_TRUE(back.has_value());
  // Comparing the two JSON texts covers all written members at once: one that the reader dropped
  // or changed would differ on the second writing.
  EXPECT_EQ(StatusToJson(*back), json);
  // The time passed in is 30 s after the state began, which gives the "30 s" in the first line.
  // The line break inside the last error becomes a space, so the entry keeps to one line.
  EXPECT_EQ(StatusForPerson(*back, status.stateSinceEpoch + 30),
            "State:        working on ABC_1.csv (since 2026-12-15 08:10:00, 30 s)\n"
            "Link:         version 7.4.50, pid 4242, started 2026-12-15 08:00:00\n"
            "Printer:      COM1 (/dev/ttyUSB0), firmware 2.00SR 21MAY08 1330,AC2A, fiscalised yes, receipt none\n"
            "Last status:  000000000008 IsFiscalized (at 2026-12-15 08:10:01)\n"
            "Waiting:      3 (ABC_ 2, CMD_ 1), oldest 12 s in /opt/kalvento/Exch/Lnk/To_FP\n"
            "Last receipt: ABC_0.csv at 2026-12-15 08:09:00, number 17 (fiscal 5), total 90.00, answer ok\n"
            "Last error:   2026-12-15 08:05:00 Komanda 48: Nema BON papira! Status\n"
            "Day close:    day 000041 closed: books differ (at 2026-12-14 21:00:00) - ATTENTION, not acknowledged\n"
            "              Z izvestaj bez odgovora\n"
            "Since start:  4 receipts, 1 errors, 120 commands, 2 retries\n");
  EXPECT_EQ(StatusOneLine(*back), "working on ABC_1.csv - 3 waiting - attention: day 000041 closed: books differ");

  // A printer's bytes that are no UTF-8 cannot break the file.
  status.printer.firmware = "1.22\xC0SR";
  // The lone byte C0 is replaced by U+FFFD, which is EF BF BD in UTF-8; the text around it is
  // kept.
  EXPECT_EQ(StatusFromJson(StatusToJson(status))->printer.firmware, "1.22\xEF\xBF\xBDSR");

  // Empty text, JSON that is not an object and JSON cut short give no status at all.
  EXPECT_FALSE(StatusFromJson("").has_value());
  EXPECT_FALSE(StatusFromJson("[1,2]").has_value());
  EXPECT_FALSE(StatusFromJson("{\"state\":").has_value());
  // An object whose members have the wrong types is still accepted: each such member falls back to
  // its empty value, and a kind whose count is a string is left out.
  const auto odd = StatusFromJson(R"({"state":7,"pid":"x","printer":[],"queue":{"by_kind":{"ABC_":"2"}}})");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->state, "");
  EXPECT_EQ(odd->pid, 0);
  EXPECT_TRUE(odd->queue.byKind.empty());
}

}  // namespace
}  // namespace kalvento
