// What a chain sees of a till without logging into it, on the real Brovinta
// and fp550-sim: the metrics file and the event hook through a receipt, a
// refusal, paper out and a power cut, and the support bundle a technician
// asks for (contents, no password in it, a planted link not followed).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// A file that cannot be opened reads as an empty string, which WaitForMetrics() takes as "not
// written yet" and Events() as "no events so far".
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

// What a shell command prints (standard error too) and its exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  // The redirection is added at the end of the text, so in a chain of commands it would apply to
  // the last one only. Each command passed here is a single one.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot run " + command};
  std::string said;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  const int status = ::pclose(pipe);
  // The status from pclose() is an encoded value and has to be unpacked. A shell ended by a signal
  // has no exit status and gives -1, as does a pipe that could not be opened.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

using Samples = std::map<std::string, std::string>;

// Turns the metrics text into a map from a sample's full name, labels included, to its value as
// text. The labels are part of the key, so a lookup must spell them exactly as the file does.
Samples Parse(const std::string& text) {
  Samples samples;
  for (const std::string& line : Lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    // Split at the last space, because label values may hold spaces themselves.
    // `kalvento_link_state{state="idle"} 1` becomes the key up to the brace and the value "1". A
    // timestamp after the value would be taken for the value.
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

// The sum of every sample of a family whose labels contain `labels`.
long long Sum(const Samples& samples, const std::string& family) {
  long long sum = 0;
  for (const auto& [name, value] : samples) {
    // The brace in the prefix keeps out other families whose names merely begin the same way.
    // stoll() reads whole numbers: it would cut a fraction off and throw on a value such as NaN.
    if (name == family || name.rfind(family + "{", 0) == 0) sum += std::stoll(value);
  }
  return sum;
}

// Runs the link with a hook script that adds a line to events.txt for each event, and reads that
// file and the metrics file from outside, by polling.
class WatchTest : public ::testing::Test {
 protected:
  std::string MetricsPath() const { return shop_.LogsDir() + "/kalvento.prom"; }
  Samples Metrics() const { return Parse(ReadWhole(MetricsPath())); }
  // Waits until `condition` holds on the metrics file; then promtool must
  // find nothing in it.
  bool WaitForMetrics(const std::function<bool(const Samples&)>& condition, std::chrono::milliseconds timeout = 30s) {
    // Declared outside the lambda so that the last text read is still there for promtool and for
    // the failure message.
    std::string text;
    const bool met = LinkInstallation::WaitUntil(
        [&] {
          text = ReadWhole(MetricsPath());
          // Many of the conditions use at(), which throws when a name is missing, so an empty file
          // must not reach them.
          return !text.empty() && condition(Parse(text));
        },
        timeout);
    // The copy holds exactly the text the condition saw; the link may have rewritten its own file
    // since. The temporary stream closes at the end of this statement, so promtool finds the copy
    // complete.
    std::ofstream(hookFolder_.Path() + "/check.prom", std::ios::binary) << text;
    const auto [status, said] = Shell("promtool check metrics < " + hookFolder_.Path() + "/check.prom");
    // Both the exit status and the silence are required, so a mere remark from promtool fails the
    // test as well. This also runs after a timeout.
    EXPECT_EQ(status, 0) << said << text;
    EXPECT_EQ(said, "") << text;
    if (!met) ADD_FAILURE() << "metrics never came to what was waited for:\n" << text;
    return met;
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const std::string& line : Lines(ReadWhole(hookFolder_.Path() + "/events.txt"))) {
      // The hook writes "name|detail|status file", and the name ends at the first bar.
      names.push_back(line.substr(0, line.find('|')));
    }
    return names;
  }
  // Looks through all events since the start, so it returns at once if the name was written
  // earlier. It can wait for the first event of a name but not for a second one.
  bool WaitForEvent(const std::string& name) {
    return LinkInstallation::WaitUntil(
        [&] {
          const auto events = Events();
          return std::find(events.begin(), events.end(), name) != events.end();
        },
        20s);
  }

  // Declared before `shop_` and therefore destroyed after it, so the hook's folder is still there
  // while the installation is taken down.
  testing::TempFolder hookFolder_;
  LinkInstallation shop_;
};

// One link goes through the whole story, so the counters add up from step to step: a new receipt
// in the middle changes the totals expected after it.
TEST_F(WatchTest, MetricsAndEventsFollowAReceiptARefusalPaperOutAndALostPrinter) {
  const std::string hook = hookFolder_.Path() + "/till-event";
  // The script writes its two arguments and one environment variable as a single line. The doubled
  // backslash leaves `\n` in the script for the shell's printf to turn into a line end.
  std::ofstream(hook) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$KALVENTO_STATUS_FILE\" >> "
                      << hookFolder_.Path() << "/events.txt\n";
  // A newly written file has no execute permission, and the link could not run the hook without
  // it.
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  shop_.AppendSettings("[Status]\nOnEvent=" + hook + "\n");
  shop_.Start();
  ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
  ASSERT_TRUE(WaitForMetrics([](const Samples& now) { return now.at("kalvento_link_state{state=\"idle\"}") == "1"; }));
  // A copy that may be changed, because operator[] on a map adds missing names. A sample that is
  // absent then reads as an empty string and fails the comparison without throwing.
  Samples m = Metrics();
  EXPECT_EQ(m["kalvento_link_up"], "1");
  EXPECT_EQ(m["kalvento_printer_state{state=\"up\"}"], "1");
  EXPECT_EQ(m["kalvento_day_receipts"], "0");
  EXPECT_EQ(m["kalvento_day_sales"], "0");
  const long long started = std::stoll(m["kalvento_link_start_time_seconds"]);
  // The two bounds together show that the value is in seconds since the epoch: the same moment in
  // milliseconds would lie far beyond the current time.
  EXPECT_GT(started, 1'700'000'000);
  EXPECT_LE(started, static_cast<long long>(std::time(nullptr)));

  // A receipt.
  shop_.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_1.ok")) << shop_.Output();
  // This sample appears only once a receipt has been printed, so its presence shows that the file
  // was rewritten after ABC_1.
  ASSERT_TRUE(
      WaitForMetrics([](const Samples& now) { return now.count("kalvento_last_receipt_timestamp_seconds") == 1; }));
  m = Metrics();
  EXPECT_EQ(m["kalvento_receipts_printed_total"], "1");
  EXPECT_EQ(m["kalvento_day_receipts"], "1");
  EXPECT_EQ(m["kalvento_day_sales"], "45");
  EXPECT_EQ(m["kalvento_inbound_files_waiting{kind=\"receipt\"}"], "0");

  // Frames refused on the line, then a command the printer refuses.
  shop_.Printer().Control(R"({"refuse_next":2})");
  shop_.Drop("ABC_2.csv", ReceiptCsv({"1002,0,So,30.00,1"}));
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_2.ok")) << shop_.Output();
  ASSERT_TRUE(WaitForMetrics([](const Samples& now) { return now.at("kalvento_receipts_printed_total") == "2"; }));
  m = Metrics();
  // Sums over all label sets, because the refused frames may be counted under any command. Two is
  // the least that "refuse_next":2 must produce.
  EXPECT_GE(Sum(m, "kalvento_printer_retries_total"), 2);
  EXPECT_GE(Sum(m, "kalvento_printer_refusals_total"), 2);
  EXPECT_EQ(m["kalvento_day_receipts"], "2");
  // 45 from the first receipt and 30 from the second.
  EXPECT_EQ(m["kalvento_day_sales"], "75");
  shop_.Printer().Control(R"({"refuse_command":48})");
  shop_.Drop("ABC_3.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_3.err")) << shop_.Output();
  ASSERT_TRUE(WaitForMetrics(
      [](const Samples& now) { return now.at("kalvento_error_answers_total{kind=\"receipt\"}") == "1"; }));
  m = Metrics();
  EXPECT_EQ(m["kalvento_printer_failures_total{command=\"48\",code=\"100\"}"], "1");
  // Still 2: the receipt answered with an error is not counted as printed.
  EXPECT_EQ(m["kalvento_receipts_printed_total"], "2");
  // Each event is waited for before the next trouble is caused. This keeps the order of the lines
  // in events.txt fixed for the comparison at the end.
  ASSERT_TRUE(WaitForEvent("receipt_error"));

  // Paper out and back.
  shop_.Printer().Control(R"({"paper":"out"})");
  shop_.Drop("ABC_4.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(
      WaitForMetrics([](const Samples& now) { return now.at("kalvento_printer_state{state=\"paper_out\"}") == "1"; }));
  EXPECT_EQ(Metrics()["kalvento_link_state{state=\"waiting_for_paper\"}"], "1");
  ASSERT_TRUE(WaitForEvent("paper_out"));
  shop_.Printer().Control(R"({"paper":"in"})");
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_4.ok", 30s)) << shop_.Output();
  ASSERT_TRUE(WaitForMetrics([](const Samples& now) { return now.at("kalvento_printer_state{state=\"up\"}") == "1"; }));
  ASSERT_TRUE(WaitForEvent("paper_back"));

  // The power cut: the link ends, and says so in its last metrics and event.
  shop_.Printer().Control(R"({"power":"off"})");
  shop_.Drop("ABC_5.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  // The wait is long because the link retries before it gives up, and it then ends with status 1.
  EXPECT_EQ(shop_.WaitExit(90s), 1) << shop_.Output();
  // One second is enough: the process has already ended, so the file will not change any more.
  ASSERT_TRUE(WaitForMetrics([](const Samples& now) { return now.at("kalvento_link_up") == "0"; }, 1s));
  m = Metrics();
  EXPECT_EQ(m["kalvento_printer_state{state=\"lost\"}"], "1");
  // ABC_1, ABC_2 and ABC_4 were printed; ABC_3 was refused and ABC_5 met the power cut.
  EXPECT_EQ(m["kalvento_receipts_printed_total"], "3");
  EXPECT_EQ(m["kalvento_day_receipts"], "3");

  // The exact list also shows that the two refused frames of ABC_2, which were overcome by
  // retrying, raised no event.
  EXPECT_EQ(Events(), (std::vector<std::string>{"receipt_error", "paper_out", "paper_back", "printer_lost"}));
  const auto lines = Lines(ReadWhole(hookFolder_.Path() + "/events.txt"));
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("|" + shop_.LogsDir() + "/LINK_status.json"), std::string::npos) << line;
  }
  EXPECT_NE(lines[0].find("ABC_3.csv: err: "), std::string::npos) << lines[0];
  EXPECT_EQ(ReadWhole(shop_.LogsDir() + "/LINK_log.txt").find("OnEvent"), std::string::npos)
      << "every run of the hook went well";
}

// --- The support bundle -----------------------------------------------------

class BundleTest : public ::testing::Test {
 protected:
  // Extracts `bundle` into a folder of its own; the bundle's one top folder.
  std::string Extract(const std::string& bundle) {
    // The counter gives each bundle a fresh folder, so files of the first cannot be mistaken for
    // files of the second.
    const std::string into = work_.Path() + "/x" + std::to_string(++extractions_);
    std::filesystem::create_directories(into);
    const auto [status, said] = Shell("tar -xzf '" + bundle + "' -C '" + into + "'");
    EXPECT_EQ(status, 0) << said;
    std::vector<std::string> tops;
    for (const auto& entry : std::filesystem::directory_iterator(into)) tops.push_back(entry.path());
    EXPECT_EQ(tops.size(), 1u);
    // The check above does not stop the test, so an empty list is still possible here and must not
    // be indexed.
    return tops.empty() ? into : tops[0];
  }
  // Every file of the extracted bundle, by its name inside it, with its text.
  static std::map<std::string, std::string> Files(const std::string& top) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      if (entry.is_regular_file()) {
        // Keys are relative to the bundle's top folder, such as "logs/FP550_trace.txt", because
        // the name of that folder itself is not fixed here.
        files[std::filesystem::relative(entry.path(), top).string()] = ReadWhole(entry.path());
      }
    }
    return files;
  }

  testing::TempFolder work_;
  int extractions_ = 0;
  LinkInstallation shop_;
};

TEST_F(BundleTest, HoldsWhatATechnicianNeedsWithEverySecretMaskedWhetherTheLinkRunsOrNot) {
  // Distinctive values that occur nowhere else, so finding one in any file of the bundle can only
  // mean that it was not masked.
  const std::string dbPassword = "Tajna-Lozinka-77";
  const std::string iniSecret = "Ftp-Secret-55";
  shop_.AppendSettings("[Database]\nUser=SYSDBA\nPassword=" + dbPassword + "\n[Printer]\nTrace=1\n");
  {
    // Appends to the settings already there. The block closes the stream, so the text is on disk
    // before the link starts.
    std::ofstream ini(shop_.Root() + "/Appl/LINK.INI", std::ios::app);
    ini << "[Prenos]\nFtpPassword=" << iniSecret << "\nFtpUser=prodavnica\n";
  }
  shop_.Start();
  ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
  shop_.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_1.ok")) << shop_.Output();

  // While it runs.
  const std::string running = work_.Path() + "/running.tar.gz";
  const auto made = shop_.RunProgram({"--support-bundle", running}, 60s);
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(made.output, running + "\n");
  // Masked to the permission bits and compared as a whole: the owner may read and write, and
  // nobody else has any access.
  EXPECT_EQ(std::filesystem::status(running).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto files = Files(Extract(running));
  for (const char* name :
       {"README.txt", "status.txt", "LINK_status.json", "logs/FP550_trace.txt", "settings/kalvento.conf",
        "settings/LINK.INI", "versions.txt", "database-vle.txt", "inbound.txt", "answers.txt"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  EXPECT_EQ(files["status.txt"].rfind("Brovinta is running (pid " + std::to_string(shop_.Pid()) + ")", 0), 0u)
      << files["status.txt"];
  EXPECT_NE(files["status.txt"].find("(exit status 0)"), std::string::npos);
  EXPECT_NE(files["database-vle.txt"].find("DB_Version = 300"), std::string::npos) << files["database-vle.txt"];
  EXPECT_NE(files["versions.txt"].find("DB_Version 300"), std::string::npos) << files["versions.txt"];
  EXPECT_NE(files["versions.txt"].find("Firebird engine 3."), std::string::npos) << files["versions.txt"];
  EXPECT_NE(files["answers.txt"].find(" ABC_1.ok\n"), std::string::npos) << files["answers.txt"];
  EXPECT_NE(files["settings/kalvento.conf"].find("Password=****"), std::string::npos);
  EXPECT_NE(files["settings/LINK.INI"].find("FtpPassword=****"), std::string::npos);
  // The neighbouring setting must stay readable, which shows that the masking picks out secrets
  // and does not blank the whole section.
  EXPECT_NE(files["settings/LINK.INI"].find("FtpUser=prodavnica"), std::string::npos);
  EXPECT_NE(files["logs/FP550_trace.txt"].find("cmd=48 data=\"1;****,1\""), std::string::npos);
  EXPECT_NE(files["README.txt"].find("systemd does not run here"), std::string::npos) << files["README.txt"];
  // Every file is searched, not only those known to hold settings, since a password could also
  // reach a log, the trace or the status.
  for (const auto& [name, text] : files) {
    EXPECT_EQ(text.find(dbPassword), std::string::npos) << name;
    EXPECT_EQ(text.find(iniSecret), std::string::npos) << name;
    EXPECT_EQ(text.find("1;4719,1"), std::string::npos) << name;  // the operator password as sent
  }
  ASSERT_EQ(shop_.Printer().Printed("fiscal_receipt").size(), 1u);  // the bundle asked the printer nothing

  // Stopped, with links planted where the shop's group may write: a log
  // that points at a file the group must not read, a file in the inbound
  // folder that points at one, and the answer folder replaced by a link.
  shop_.Signal(SIGTERM);
  ASSERT_EQ(shop_.WaitExit(30s), 0);
  const std::string secret = work_.Path() + "/private.txt";
  std::ofstream(secret) << "PRIVATE-CONTENT-91\n";
  // The real log has to go first: a symbolic link cannot be created under a name that is taken.
  std::filesystem::remove(shop_.LogsDir() + "/FP550_log.txt");
  std::filesystem::create_symlink(secret, shop_.LogsDir() + "/FP550_log.txt");
  std::filesystem::create_symlink(secret, shop_.InboundDir() + "/ABC_9.csv");
  // The answers stay reachable through the link. If the bundle followed it, answers.txt would be
  // there, so its absence below shows that the link was refused.
  std::filesystem::rename(shop_.AnswerDir(), shop_.AnswerDir() + ".real");
  std::filesystem::create_directory_symlink(shop_.AnswerDir() + ".real", shop_.AnswerDir());

  const std::string stopped = work_.Path() + "/stopped.tar.gz";
  const auto again = shop_.RunProgram({"--support-bundle", stopped}, 60s);
  // Sources that are passed over do not make the command fail; the README names them, as checked
  // below.
  ASSERT_EQ(again.status, 0) << again.output;
  files = Files(Extract(stopped));
  EXPECT_EQ(files["status.txt"].rfind("Brovinta is not running", 0), 0u) << files["status.txt"];
  EXPECT_NE(files["status.txt"].find("(exit status 3)"), std::string::npos);
  EXPECT_EQ(files.count("logs/FP550_log.txt"), 0u);
  EXPECT_EQ(files.count("answers.txt"), 0u);
  const std::string& readme = files["README.txt"];
  EXPECT_NE(readme.find("Logs/FP550_log.txt: "), std::string::npos) << readme;
  EXPECT_NE(readme.find("answer folder: "), std::string::npos) << readme;
  bool listedAsLink = false;
  for (const std::string& line : Lines(files["inbound.txt"])) {
    // The listing starts each line with the file type, "l" for a symbolic link. The planted file
    // may thus be listed by name, while its target's text must appear nowhere.
    listedAsLink = listedAsLink || (line[0] == 'l' && line.ends_with(" ABC_9.csv"));
  }
  EXPECT_TRUE(listedAsLink) << files["inbound.txt"];
  for (const auto& [name, text] : files) {
    EXPECT_EQ(text.find("PRIVATE-CONTENT-91"), std::string::npos) << name;
    EXPECT_EQ(text.find(dbPassword), std::string::npos) << name;
  }
}

// Tells two failures apart by exit status: 1 when the file cannot be written, and 2 with the usage
// text when the arguments are wrong. The link is not started for either.
TEST_F(BundleTest, ABundleThatCannotBeWrittenSaysSoAndFailsAndAWrongCommandLineIsRefused) {
  const auto failed = shop_.RunProgram({"--support-bundle", work_.Path() + "/no/such/folder/b.tar.gz"});
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_NE(failed.output.find("Brovinta: the support bundle cannot be written: "), std::string::npos) << failed.output;

  // The first case gives two file names, the second an option where the file name belongs.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--support-bundle", "a", "b"}, {"--support-bundle", "--headless"}}) {
    const auto run = shop_.RunProgram(wrong);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("Brovinta --support-bundle [FILE]"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kalvento::e2e
