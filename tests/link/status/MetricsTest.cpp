// The metrics a chain scrapes: the values after a receipt, a refusal, paper
// out and a lost printer as the printer layer reports them, promtool's
// verdict on the text, and the file written beside links planted in its
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DatabaseFixture.h"
#include "LinkStatus.h"
#include "MetricsFile.h"
#include "MetricsText.h"
#include "ScriptedSerialLine.h"

namespace kalvento {
namespace {

using namespace std::chrono_literals;

// A path that cannot be opened gives an empty string, not an error, so a lost file shows up as a
// failed comparison in the caller.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "name{labels}" -> value, for every sample line.
std::map<std::string, std::string> Samples(const std::string& text) {
  // The key is the sample exactly as printed, labels and their order included, so the tests also
  // pin how labels are written. A sample printed twice would leave just its last value here.
  std::map<std::string, std::string> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The last space is the one that matters, because a label value may hold spaces too: in
    // kalvento_last_day_close_info{day="000041",closed_at="2026-12-14 21:00:00"} 1 the first space
    // lies inside closed_at, the last one before the 1. This relies on samples being written
    // without a trailing timestamp.
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

// What `promtool check metrics` says about `text` (empty when it finds
// nothing), and its exit status.
std::pair<int, std::string> Promtool(const std::string& text) {
  testing::TempFolder folder;
  const std::string file = folder.Path() + "/metrics.prom";
  // The stream is a temporary, closed and flushed at the end of this statement, so promtool finds
  // the whole text when it starts.
  std::ofstream(file, std::ios::binary) << text;
  // Standard error is joined to standard output, so remarks and shell messages both land in the
  // returned string. If the shell cannot find promtool, its complaint is shown with a nonzero
  // status.
  FILE* pipe = ::popen(("promtool check metrics < " + file + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "promtool could not be run"};
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  // pclose returns a wait status, not an exit code. A promtool ended by a signal has no exit code
  // and is told as -1, which no test takes for success.
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// LinkStatus needs somewhere to publish. Each Publish overwrites the one before, and the tests
// take their figures from status_.Snapshot().
class Keeping final : public StatusPublisher {
 public:
  void Publish(const StatusSnapshot& status) override { last = status; }
  StatusSnapshot last;
};

class MetricsTest : public ::testing::Test {
 protected:
  // Plays one finished printer command by filling the record by hand, so nothing has to be
  // scripted on line_. All six fields are set on each call; a field left out would carry over from
  // the exchange before. The defaults stand for a command that went through at the first attempt.
  void Exchange(int command, int error, std::array<std::uint8_t, 6> status, const std::string& reply = {},
                int attempts = 1, int refusals = 0) {
    record_.Command = command;
    record_.Error = error;
    record_.Status = status;
    record_.Reply = reply;
    record_.Attempts = attempts;
    record_.Refusals = refusals;
    status_.Exchanged(record_, 5ms);
  }
  // Keeps the text it parsed in text_, so ExpectPromtoolClean judges the same text the values came
  // from. Call Now() after changing status_, or the check runs on older text.
  std::map<std::string, std::string> Now() {
    text_ = MetricsText(status_.Snapshot());
    return Samples(text_);
  }
  // Both the exit status and the silence are required, so a mere remark from promtool fails the
  // test as well. The metrics text is added to the failure message.
  void ExpectPromtoolClean() {
    const auto [status, said] = Promtool(text_);
    EXPECT_EQ(status, 0) << said << text_;
    EXPECT_EQ(said, "") << text_;
  }
  // The 0x08 in the last byte is what makes the printer count as fiscalised: the day close test
  // sends six zeros and expects not_fiscalised.
  static constexpr std::array<std::uint8_t, 6> kFiscalised{0, 0, 0, 0, 0, 0x08};

  // Members are built in the order they stand here: line_ before port_, port_ before record_, and
  // inbound_, publisher_ and clock_ before status_, which is given them. Keep that order when
  // adding or moving one.
  testing::TempFolder inbound_;
  Keeping publisher_;
  FixedClock clock_{LocalTime{2026, 12, 15, 9, 30, 0, 0}};
  testing::ScriptedSerialLine line_;
  PrinterPort port_{line_};
  FPCommand00 record_{port_};
  LinkStatus status_{publisher_, [this] { return inbound_.Path(); }, "COM1", "/dev/ttyUSB0", clock_};
  std::string text_;
};

TEST_F(MetricsTest, AReceiptARefusalPaperOutAndALostPrinterShowInTheirMetricsAndPromtoolFindsNothing) {
  auto m = Now();
  EXPECT_EQ(m["kalvento_link_up"], "1");
  EXPECT_EQ(m["kalvento_link_state{state=\"starting\"}"], "1");
  EXPECT_EQ(m["kalvento_printer_state{state=\"unknown\"}"], "1");
  // Absence is tested with count(), because m[...] would insert the key with an empty value and so
  // spoil a later count() for it.
  EXPECT_EQ(m.count("kalvento_day_receipts"), 0u);  // not read yet
  EXPECT_EQ(m.count("kalvento_last_receipt_timestamp_seconds"), 0u);
  ExpectPromtoolClean();

  // The day as the database holds it at start, then a receipt on top.
  status_.DayFigures(7, *Currency::Parse("1000.50"));
  status_.Idle();
  status_.Working("ABC_1.csv");
  Exchange(48, 0, {0, 0, 0x08, 0, 0, 0x08}, "17,5");
  Exchange(56, 0, kFiscalised, "18,6");
  // The receipt is added to the figures given at start: 7 + 1 = 8 receipts and 1000.50 + 90.25 =
  // 1090.75 in sales. The printed total knows nothing of those 7 and stands at 1.
  status_.Answered("ABC_1.mlx", "90.25", true);
  status_.Idle();
  m = Now();
  EXPECT_EQ(m["kalvento_receipts_printed_total"], "1");
  EXPECT_EQ(m["kalvento_day_receipts"], "8");
  EXPECT_EQ(m["kalvento_day_sales"], "1090.75");
  // Checks just that the sample is there now, since a key not found reads as an empty string.
  EXPECT_NE(m["kalvento_last_receipt_timestamp_seconds"], "");
  EXPECT_EQ(m["kalvento_printer_state{state=\"up\"}"], "1");
  EXPECT_EQ(m["kalvento_link_state{state=\"idle\"}"], "1");
  EXPECT_EQ(m["kalvento_printer_commands_total{command=\"48\"}"], "1");
  EXPECT_EQ(m["kalvento_link_info{version=\"" + status_.Snapshot().version + "\"}"], "1");
  ExpectPromtoolClean();

  // Frames refused on the line (two sent again), then a command the printer
  // refuses, whose receipt is answered ".err".
  status_.Working("ABC_2.csv");
  // Three attempts are two retries, and the two refusals are counted under their own metric. The
  // command itself succeeded, so it adds no failure.
  Exchange(48, 0, {0, 0, 0x08, 0, 0, 0x08}, "19,7", 3, 2);
  Exchange(52, 100, {0x20, 0, 0x08, 0, 0, 0x08});
  // The name of the answered file decides the kind: ABC_2.mlx counts as a receipt, CMD_3.csv as a
  // command. Neither touches the printed total or the day's receipts, which stay at 1 and 8.
  status_.Answered("ABC_2.mlx", "Komanda 52 ...", false);
  status_.Answered("CMD_3.csv", "bad", false);
  m = Now();
  EXPECT_EQ(m["kalvento_printer_retries_total{command=\"48\"}"], "2");
  EXPECT_EQ(m["kalvento_printer_refusals_total{command=\"48\"}"], "2");
  EXPECT_EQ(m["kalvento_printer_failures_total{command=\"52\",code=\"100\"}"], "1");
  EXPECT_EQ(m["kalvento_error_answers_total{kind=\"receipt\"}"], "1");
  EXPECT_EQ(m["kalvento_error_answers_total{kind=\"command\"}"], "1");
  // A kind that has had no error is written as 0, not left out.
  EXPECT_EQ(m["kalvento_error_answers_total{kind=\"article\"}"], "0");
  EXPECT_EQ(m["kalvento_receipts_printed_total"], "1");
  EXPECT_EQ(m["kalvento_day_receipts"], "8");
  ExpectPromtoolClean();

  // Paper out, and the printer lost while the link ends.
  Exchange(48, 99, {0, 0, 0x01, 0, 0, 0x08});
  m = Now();
  EXPECT_EQ(m["kalvento_printer_state{state=\"paper_out\"}"], "1");
  EXPECT_EQ(m["kalvento_printer_state{state=\"up\"}"], "0");
  EXPECT_EQ(m["kalvento_link_state{state=\"waiting_for_paper\"}"], "1");
  EXPECT_EQ(m["kalvento_printer_failures_total{command=\"48\",code=\"99\"}"], "1");
  ExpectPromtoolClean();
  // Four attempts add three retries to the two from before, hence the 5 below. The status bytes
  // are all zero here as well, yet the state must be lost and not not_fiscalised: error 3
  // outweighs them.
  Exchange(48, 3, {}, "", 4);
  status_.Stopping();
  m = Now();
  EXPECT_EQ(m["kalvento_printer_state{state=\"lost\"}"], "1");
  EXPECT_EQ(m["kalvento_printer_state{state=\"paper_out\"}"], "0");
  EXPECT_EQ(m["kalvento_link_up"], "0");
  EXPECT_EQ(m["kalvento_printer_retries_total{command=\"48\"}"], "5");
  ExpectPromtoolClean();
}

TEST_F(MetricsTest, ADayCloseEmptiesTheDayAndTellsItsBooksAndAnUnfiscalisedPrinterSaysSo) {
  status_.DayFigures(3, *Currency::Parse("30"));
  // A successful command 69 is enough to set the day's 3 receipts and 30 in sales to zero, before
  // any DayClosed call.
  Exchange(69, 0, {0, 0, 0, 0, 0, 0}, "41,30.00");  // the Z report: the day is closed
  auto m = Now();
  EXPECT_EQ(m["kalvento_day_receipts"], "0");
  EXPECT_EQ(m["kalvento_day_sales"], "0");
  EXPECT_EQ(m["kalvento_printer_state{state=\"not_fiscalised\"}"], "1");
  EXPECT_EQ(m.count("kalvento_last_day_close_attention"), 0u);  // no close known yet
  ExpectPromtoolClean();

  // The close's reconciliation, with a difference and after the operator saw it.
  status_.DayClosed("000041", "2026-12-14 21:00:00", "Z report 30.00, receipts 25.00", true);
  m = Now();
  EXPECT_EQ(m["kalvento_last_day_close_books{outcome=\"differ\"}"], "1");
  EXPECT_EQ(m["kalvento_last_day_close_books{outcome=\"agree\"}"], "0");
  EXPECT_EQ(m["kalvento_last_day_close_attention"], "1");
  EXPECT_EQ(m["kalvento_last_day_close_info{day=\"000041\",closed_at=\"2026-12-14 21:00:00\"}"], "1");
  ExpectPromtoolClean();
  status_.DayCloseAcknowledged();
  EXPECT_EQ(Now()["kalvento_last_day_close_attention"], "0");
  status_.DayClosed("000042", "2026-12-15 21:00:00", "", true);
  m = Now();
  EXPECT_EQ(m["kalvento_last_day_close_books{outcome=\"agree\"}"], "1");
  EXPECT_EQ(m["kalvento_last_day_close_attention"], "0");
  ExpectPromtoolClean();
}

TEST(MetricsFileTest, ReplacesLinksPlantedUnderItsNamesAndSaysAFailureOnce) {
  testing::TempFolder folder;
  const std::string target = folder.Path() + "/kalvento.prom";
  const std::string victim = folder.Path() + "/victim.txt";
  std::ofstream(victim) << "keep me\n";
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  // The second link sits on the name the metrics are first written under. Opening either name for
  // writing without removing the link would overwrite victim.txt.
  ASSERT_EQ(::symlink(victim.c_str(), (folder.Path() + "/.kalvento.prom.tmp").c_str()), 0);
  Log log;
  log.FileName = folder.Path() + "/LINK_log.txt";
  std::string path = target;
  // The path is asked for through a function, so the test can move the target between publishes
  // and keep the same MetricsFile, with what it remembers about the last failure.
  MetricsFile metrics([&path] { return path; }, log);
  StatusSnapshot status;
  status.version = "7.4.50";

  // Under this umask a file created with 0644 would end up 0600. The old mask is put back before
  // the first assertion that can leave the test, so later tests do not inherit it.
  const mode_t saved = ::umask(0077);
  metrics.Publish(status);
  ::umask(saved);
  struct stat info {};
  // lstat looks at the name itself; stat would follow a link left in place and report victim.txt
  // as a regular file.
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0644u);  // a service's strict umask does not keep the collector out
  EXPECT_EQ(ReadWhole(victim), "keep me\n");
  EXPECT_NE(ReadWhole(target).find("kalvento_link_up 1\n"), std::string::npos);
  // exists() follows links and victim.txt is still there, so a planted link left behind would be
  // noticed too.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/.kalvento.prom.tmp"));

  path = folder.Path() + "/missing/kalvento.prom";
  // Two failures in a row give one log line. The success on the real target ends that run of
  // failures, so the next failure is told again: two lines for three failed publishes.
  metrics.Publish(status);
  metrics.Publish(status);
  path = target;
  metrics.Publish(status);
  path = folder.Path() + "/missing/kalvento.prom";
  metrics.Publish(status);
  const std::string said = ReadWhole(log.FileName);
  std::size_t lines = 0;
  for (std::size_t at = said.find("Metrike linka se ne mogu upisati: "); at != std::string::npos;
       at = said.find("Metrike linka se ne mogu upisati: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << said;  // once, and again after the success between
  // The message names the hidden temporary file, the one that could not be created, and not the
  // final target.
  EXPECT_NE(said.find("missing/.kalvento.prom.tmp"), std::string::npos) << said;
}

}  // namespace
}  // namespace kalvento
