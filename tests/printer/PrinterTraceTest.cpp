// The exchange as observers see it, and the per-command trace written from
// it: one line per command, the password masked, the bound on the file and
// the switch that is read afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "P00_fpcommand.h"
#include "PrinterReplies.h"
#include "PrinterTrace.h"

namespace kalvento {
namespace {

using testing::Refusal;
using testing::ReplyFrame;
using testing::ScriptedSerialLine;
using testing::Whole;

// The values are copied out during the call because the same record is used again for the next
// command.
struct Seen {
  int command;
  int error;
  int attempts;
  int refusals;
};

class Recorder final : public ExchangeObserver {
 public:
  void Exchanged(const FPCommand00& record, std::chrono::milliseconds) override {
    seen.push_back({record.Command, record.Error, record.Attempts, record.Refusals});
  }
  std::vector<Seen> seen;
};

// Stands for an observer that fails on each call. The exception must not reach the caller of
// Execute or alter the record.
class Thrower final : public ExchangeObserver {
 public:
  void Exchanged(const FPCommand00&, std::chrono::milliseconds) override { throw std::runtime_error("observer"); }
};

// Attempts and refusals are counted per command. Two refusals and a reply make three attempts and
// two refusals, a silent printer makes four attempts and none, and the third command starts from
// zero again. The silent command still uses up 0x21, so the next reply carries 0x22.
TEST(ExchangeObserver, HearsEveryCommandWithItsAttemptsAndRefusalsAndCannotChangeIt) {
  ScriptedSerialLine line;
  PrinterPort port(line);
  Thrower thrower;
  Recorder recorder;
  port.AddObserver(thrower);  // first: what it throws must not keep the next from hearing
  port.AddObserver(recorder);
  FPCommand00 record(port);

  line.Script({Refusal(), Refusal(), Whole(ReplyFrame(0x20, 48, "17,5"))});
  record.Execute(48, "1;4719,1");
  EXPECT_EQ(record.Error, 0);
  record.Execute(62, "");  // silent printer: four attempts
  EXPECT_EQ(record.Error, 3);
  line.Script({Whole(ReplyFrame(0x22, 62))});
  record.Execute(62, "");
  port.RemoveObserver(recorder);
  line.Script({Whole(ReplyFrame(0x23, 62))});
  record.Execute(62, "");

  // Four commands were sent, but the last one came after the recorder was removed.
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen[0].command, 48);
  EXPECT_EQ(recorder.seen[0].attempts, 3);
  EXPECT_EQ(recorder.seen[0].refusals, 2);
  EXPECT_EQ(recorder.seen[1].error, 3);
  EXPECT_EQ(recorder.seen[1].attempts, FPCommand00::kAttempts);
  EXPECT_EQ(recorder.seen[1].refusals, 0);
  EXPECT_EQ(recorder.seen[2].attempts, 1);
  EXPECT_EQ(recorder.seen[2].refusals, 0);
}

// Each test gets its own folder holding a settings file and, once something is traced, the Logs
// folder.
class PrinterTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("trace-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Starts without any printer settings, so tracing is off until a test writes the setting.
    Settings("");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Rewrites the whole file, so settings from an earlier call are gone. The stream is a temporary
  // that closes at the end of the statement, so the text is on disk before the next command runs.
  void Settings(const std::string& printerSection) const {
    std::ofstream((folder_ / "kalvento.conf").string()) << "[Kalvento]\nLocal_Install_Dir=/x\n[Printer]\n"
                                                        << printerSection;
  }
  std::string TracePath() const { return (folder_ / "Logs/FP550_trace.txt").string(); }
  // A missing file reads as empty, which lets a test compare before and after without checking
  // that the file exists.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path folder_;
  FixedClock clock_{LocalTime{2024, 7, 26, 10, 30, 5, 7}};
  ScriptedSerialLine line_;
  PrinterPort port_{line_};
  FPCommand00 record_{port_, clock_};
  int calls_ = 0;  // commands sent: the next one's sequence byte is 0x20 + calls_
};

// The names in brackets come from the stored status bits. Byte 2 arrives as 0x8A and is kept as
// 0x0A, bits 1 and 3, giving PaperNearEnd and FiscReceiptOpen. Byte 5 arrives as 0x88 and is kept
// as 0x08, giving IsFiscalized.
TEST_F(PrinterTraceTest, ALineTellsTheWholeExchangeWithThePasswordMasked) {
  // Receipt paper near its end, a fiscal receipt open, fiscalised.
  line_.Script({Refusal(), Whole(ReplyFrame(0x20, 48, "17,5", {0x80, 0x80, 0x8A, 0x80, 0x80, 0x88}))});
  record_.Execute(48, "1;4719,1");
  // Line only builds the text from a record, a duration and a time, so the format can be checked
  // without a file or a trace object.
  EXPECT_EQ(PrinterTrace::Line(record_, std::chrono::milliseconds(23), clock_.Now()),
            "2024-07-26 10:30:05.007 seq=32 cmd=48 data=\"1;****,1\" reply=\"17,5\" status=00000A000008 "
            "[PaperNearEnd FiscReceiptOpen IsFiscalized] e=0 attempts=2 refusals=1 ms=23");

  // Bytes of the printer's code pages and control bytes are spelled out.
  record_.Execute(102, std::string("1,4719,\x8A"
                                   "ef\"\\\x01",
                                   13));  // silent printer
  // The quote and the backslash are written as \x22 and \x5C, so a quote inside the data cannot be
  // taken for the end of the field. The masked password comes before them and is unaffected.
  EXPECT_EQ(PrinterTrace::Line(record_, std::chrono::milliseconds(5600), clock_.Now()),
            "2024-07-26 10:30:05.007 seq=33 cmd=102 data=\"1,****,\\x8Aef\\x22\\x5C\\x01\" reply=\"\" "
            "status=000000000000 [] e=3 attempts=4 refusals=0 ms=5600");
}

// The trace object is created once and stays registered throughout, so a change in the file has to
// take effect with the next command. 1, On, TRUE and yes switch it on; 0, no, an empty value and a
// missing key leave it off.
TEST_F(PrinterTraceTest, TheSettingSwitchesItOnAndOffWhileItRuns) {
  PrinterTrace trace(MachineSettings((folder_ / "kalvento.conf").string()), TracePath(), clock_);
  port_.AddObserver(trace);
  // The data doubles as a marker by which the command's line can be found in the trace.
  const auto command = [&](const char* data) {
    line_.Script({Whole(ReplyFrame(static_cast<std::uint8_t>(0x20 + calls_++), 90, "2.00SR 21MAY08 1330,AC2A"))});
    record_.Execute(90, data);
    ASSERT_EQ(record_.Error, 0);
  };

  command("off-by-default");
  EXPECT_FALSE(std::filesystem::exists(TracePath()));

  struct Case {
    const char* value;
    bool on;
  };
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"On", true}, Case{"no", false}, Case{"TRUE", true},
                        Case{"", false}, Case{"yes", true}}) {
    Settings(std::string("Trace=") + c.value + "\n");
    const std::string before = Contents(TracePath());
    command(c.value);
    // Lines are only appended here, so whatever follows the earlier length was written by this one
    // command.
    const std::string added = Contents(TracePath()).substr(before.size());
    EXPECT_EQ(added.find(std::string("data=\"") + c.value + "\"") != std::string::npos, c.on) << c.value;
    EXPECT_EQ(added.empty(), !c.on) << c.value;
  }
  // The trace is local to the test while the port belongs to the fixture and outlives it, so it
  // has to be removed first.
  port_.RemoveObserver(trace);
}

// A line that would push the file over the limit makes the full file move to the old name and then
// starts a new one. The limit therefore holds for the old file, and lines stay whole.
TEST_F(PrinterTraceTest, AFullFileMakesRoomAndKeepsThePreviousOneBesideIt) {
  Settings("Trace=1\nTraceLimitKB=16\n");
  PrinterTrace trace(MachineSettings((folder_ / "kalvento.conf").string()), TracePath(), clock_);
  EXPECT_EQ(trace.LimitBytes(), 16u * 1024);
  EXPECT_EQ(trace.OldFile(), (folder_ / "Logs/FP550_trace.old.txt").string());
  port_.AddObserver(trace);

  // With data of a fixed size the lines are far shorter than 1 KB, so the old file must end up
  // within the last kilobyte below its limit.
  const std::string data(150, 'x');
  int lines = 0;
  // The loop ends with the command that caused the move, so that command's line is the only one in
  // the new file. The cap on the count keeps a trace that does not move its file from looping
  // forever.
  while (!std::filesystem::exists(trace.OldFile())) {
    // The sequence byte wraps after 96 commands, so the scripted reply has to wrap with it:
    // command 96, counted from 0, expects 0x20 again.
    line_.Script({Whole(ReplyFrame(static_cast<std::uint8_t>(0x20 + lines % 96), 42))});
    record_.Execute(42, data);
    ++lines;
    ASSERT_LT(lines, 1000);
  }
  EXPECT_LE(std::filesystem::file_size(trace.OldFile()), 16u * 1024);
  EXPECT_GT(std::filesystem::file_size(trace.OldFile()), 15u * 1024);
  // The line that did not fit began the new file: none is lost or split.
  const std::string current = Contents(TracePath());
  EXPECT_EQ(std::count(current.begin(), current.end(), '\n'), 1);
  const std::string old = Contents(trace.OldFile());
  // Together with the one line in the new file this accounts for each command sent.
  EXPECT_EQ(std::count(old.begin(), old.end(), '\n'), lines - 1);

  // A limit that is no number, or absurdly small, gives way to a sane one.
  Settings("Trace=1\nTraceLimitKB=lots\n");
  // The limit is read from the settings again on each call, so the existing trace object sees the
  // new value.
  EXPECT_EQ(trace.LimitBytes(), PrinterTrace::kDefaultLimitKB * 1024);
  Settings("Trace=1\nTraceLimitKB=1\n");
  // A limit of 1 KB is raised to the smallest allowed one, not replaced by the default.
  EXPECT_EQ(trace.LimitBytes(), PrinterTrace::kSmallestLimitKB * 1024);
  port_.RemoveObserver(trace);
}

}  // namespace
}  // namespace kalvento
