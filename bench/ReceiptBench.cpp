// Receipts through the whole link: N receipt files of five lines each are
// dropped into the inbound folder of a running `Brovinta --headless` at once,
// and the answers are timed as they appear.
//
//   receipt_bench [--receipts N] [--pace] [--print-ms P] [--traced K] [--idle M] [--seed S] [--link PATH]
//
// --link runs another build of Brovinta (an earlier commit's, to compare
// side by side on the same machine and the same simulator).
// Besides the time it reports, from the link process itself:
//   - its CPU time per receipt (user + system, /proc/PID/stat) over the N,
//     and the time and CPU per receipt by how many files were waiting when
//     it was answered (the N are dropped together, so the backlog runs from
//     N down to 1: the cost of a receipt must not grow with the backlog);
//   - its resident size (/proc/PID/status VmRSS) every 1 000 receipts;
//   - its synchronous page writes and page reads per receipt: K more
//     receipts (default 100) with strace attached, counting pwrite64 and
//     pread64 on the database file (forced writes: every page write is
//     synchronous), plus the fsync/fdatasync calls;
//   - the idle drop-to-answer time: M single files (default 40), each
//     dropped at a random moment (0-1 s after the previous answer) into an
//     idle link, timed to its answer to the millisecond.
//
// --pace runs the simulated printer at the real line's 19200 baud in both
// directions; --print-ms gives it a printing time per printed line. The
// floor is what no link can beat on that line: every byte the link and the
// printer exchanged (as the simulator counted them, retransmissions and
// refusals included) at 1920 bytes a second, plus the printing time the
// simulator modelled for what it printed. Unpaced, the time per receipt is
// the link's own cost (files, database, conversion, the exchange itself)
// with a printer that answers at once.
//
// The commands of the run are also told by purpose (selling and paying,
// the display, the clock, the cashier, the header, status reads, receipt
// state reads, article programming), each with its frames' bytes both ways
// and their time on the line, per receipt.
//
// And where the time over the floor goes: the simulator counts the line's
// idle time between every two commands, by the pair of commands around it
// ({"query":"gaps"}): the host's turn (from the reply's last byte written to
// the next request's first byte) and the simulator's own lateness in writing
// that reply's last byte. The pairs that cost most are printed per receipt.
#include <signal.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CodePage.h"
#include "LinkInstallation.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kalvento::e2e::LinkInstallation;

constexpr int kLinesPerReceipt = 5;
constexpr int kArticlePool = 200;  // distinct articles; the first receipts program them
constexpr double kLineBytesPerSecond = 1920.0;
// 01 LEN SEQ CMD data 05 BCC(4) 03, and 01 LEN SEQ CMD data 04 STATUS(6) 05 BCC(4) 03.
constexpr std::size_t kRequestFrameOverhead = 10;
constexpr std::size_t kReplyFrameOverhead = 17;

// What a printer command is for, in the order the table shows them.
const std::vector<std::string> kPurposes = {"sell and pay", "display",       "clock",    "cashier", "header",
                                            "status reads", "receipt state", "articles", "other"};

const std::string& PurposeOf(int command) {
  switch (command) {
    case 48:
    case 52:
    case 53:
    case 56:
      return kPurposes[0];  // open, sell (and cancel), pay, close
    case 33:
    case 35:
    case 47:
      return kPurposes[1];
    case 60:
    case 61:
    case 62:
      return kPurposes[2];
    case 102:
      return kPurposes[3];
    case 43:
      return kPurposes[4];
    case 74:
    case 83:
    case 90:
    case 99:
      return kPurposes[5];
    case 76:
    case 103:
      return kPurposes[6];
    case 107:
      return kPurposes[7];
    default:
      return kPurposes[8];
  }
}

// What the simulator counted on its line: bytes both ways (the 0x16 it
// sends while printing apart) and the printing time it modelled.
struct LineCount {
  std::int64_t in = 0;
  std::int64_t out = 0;
  std::int64_t busy = 0;
  std::int64_t printingMs = 0;
  LineCount operator-(const LineCount& earlier) const {
    return {in - earlier.in, out - earlier.out, busy - earlier.busy, printingMs - earlier.printingMs};
  }
};

LineCount LineCountOf(kalvento::test::SimulatedPrinter& printer) {
  const auto line = printer.State().at("line");
  return {line.at("bytes_in").get<std::int64_t>(), line.at("bytes_out").get<std::int64_t>(),
          line.at("busy_bytes_out").get<std::int64_t>(), line.at("printing_ms").get<std::int64_t>()};
}

// The line's idle time between commands by pair (after, before), as the
// simulator counted it since its start.
struct GapCount {
  std::int64_t count = 0;
  std::int64_t hostUs = 0;
  std::int64_t lateUs = 0;
};
using GapsByPair = std::map<std::pair<int, int>, GapCount>;

GapsByPair GapsOf(kalvento::test::SimulatedPrinter& printer) {
  GapsByPair gaps;
  const kalvento::sim::Json answer = printer.Control(R"({"query":"gaps"})");
  for (const auto& pair : answer.at("gaps")) {
    gaps[{pair.at("after").get<int>(), pair.at("before").get<int>()}] = {pair.at("count").get<std::int64_t>(),
                                                                         pair.at("host_us").get<std::int64_t>(),
                                                                         pair.at("late_us").get<std::int64_t>()};
  }
  return gaps;
}

// Prints the pairs that cost most over the floor, per receipt, from the
// gaps counted between `before` and `after`.
void PrintGaps(const GapsByPair& before, const GapsByPair& after, int receipts) {
  struct Row {
    std::pair<int, int> pair;
    GapCount gap;
  };
  std::vector<Row> rows;
  GapCount all;
  for (const auto& [pair, total] : after) {
    GapCount gap = total;
    if (const auto earlier = before.find(pair); earlier != before.end()) {
      gap.count -= earlier->second.count;
      gap.hostUs -= earlier->second.hostUs;
      gap.lateUs -= earlier->second.lateUs;
    }
    if (gap.count == 0) continue;
    all.count += gap.count;
    all.hostUs += gap.hostUs;
    all.lateUs += gap.lateUs;
    rows.push_back({pair, gap});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.gap.hostUs + a.gap.lateUs > b.gap.hostUs + b.gap.lateUs; });
  const double n = static_cast<double>(receipts);
  const auto ms = [n](std::int64_t us) { return static_cast<double>(us) / 1000.0 / n; };
  std::printf(
      "over the floor by command pair (the line idle between two commands; per receipt: times, ms in all = "
      "the link's turn + the simulator's lateness; mean per gap):\n");
  constexpr std::size_t kShown = 14;
  GapCount rest;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GapCount& gap = rows[i].gap;
    if (i >= kShown) {
      rest.count += gap.count;
      rest.hostUs += gap.hostUs;
      rest.lateUs += gap.lateUs;
      continue;
    }
    std::printf("  %3d -> %-3d %5.2f a receipt %6.2f ms = %5.2f + %4.2f; mean %5.2f ms\n", rows[i].pair.first,
                rows[i].pair.second, static_cast<double>(gap.count) / n, ms(gap.hostUs + gap.lateUs), ms(gap.hostUs),
                ms(gap.lateUs), static_cast<double>(gap.hostUs + gap.lateUs) / 1000.0 / static_cast<double>(gap.count));
  }
  if (rest.count > 0) {
    std::printf("  %zu other pairs %5.2f a receipt %6.2f ms = %5.2f + %4.2f\n", rows.size() - kShown,
                static_cast<double>(rest.count) / n, ms(rest.hostUs + rest.lateUs), ms(rest.hostUs), ms(rest.lateUs));
  }
  std::printf("  every gap: %.2f a receipt, %.2f ms = %.2f link + %.2f simulator\n", static_cast<double>(all.count) / n,
              ms(all.hostUs + all.lateUs), ms(all.hostUs), ms(all.lateUs));
}

std::size_t LineBytes(const std::string& utf8) {
  try {
    return kalvento::Utf8ToCodePage(utf8).size();
  } catch (const std::exception&) {
    return utf8.size();
  }
}

std::string Receipt(int number) {
  std::vector<std::string> sales;
  for (int line = 0; line < kLinesPerReceipt; ++line) {
    const int article = (number * kLinesPerReceipt + line) % kArticlePool;
    sales.push_back(std::to_string(10000 + article) + ",0,Artikal-" + std::to_string(article) + "," +
                    std::to_string(1 + article % 90) + ".50," + std::to_string(1 + line % 3));
  }
  return kalvento::e2e::ReceiptCsv(sales);
}

// CPU time of a process in milliseconds: in its own code and libraries
// (user) and in the kernel on its behalf (system: file and page writes,
// the serial line).
struct CpuTime {
  double user = 0;
  double system = 0;
  double Total() const { return user + system; }
  CpuTime operator-(const CpuTime& earlier) const { return {user - earlier.user, system - earlier.system}; }
};

CpuTime CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold blanks) in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {static_cast<double>(utime) * msPerTick, static_cast<double>(stime) * msPerTick};
}

// A "Key:   value kB" line of /proc/PID/status, in MB.
double StatusMb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// The descriptors of `pid` open on `path`.
std::set<int> DescriptorsOn(pid_t pid, const std::string& path) {
  std::set<int> found;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  const auto wanted = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code linkError;
    const auto target = std::filesystem::read_symlink(entry.path(), linkError);
    if (!linkError && target == wanted) found.insert(std::stoi(entry.path().filename().string()));
  }
  return found;
}

void WriteAside(const std::string& staging, const std::string& name, const std::string& content) {
  std::ofstream(staging + "/" + name, std::ios::binary) << content;
}

// Drops staged files into the inbound folder and waits for their answers;
// seconds after the drop at which each was answered, by name.
struct Answered {
  std::map<std::string, double> at;
  int failures = 0;
};

Answered DropAndWait(LinkInstallation& shop, const std::string& staging, const std::vector<std::string>& names,
                     const std::function<void(std::size_t)>& progress = {}) {
  std::set<std::string> wanted(names.begin(), names.end());
  for (const std::string& name : names) {
    std::filesystem::rename(staging + "/" + name + ".csv", shop.InboundDir() + "/" + name + ".csv");
  }
  const auto dropped = Clock::now();
  Answered answered;
  const auto deadline = dropped + std::chrono::hours(2);
  while (answered.at.size() < wanted.size() && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    const double now = std::chrono::duration<double>(Clock::now() - dropped).count();
    for (const std::string& answer : shop.AnswerNames()) {
      const std::string name = answer.substr(0, answer.rfind('.'));
      if (wanted.count(name) == 0) continue;
      if (answered.at.emplace(name, now).second && answer.ends_with(".err")) ++answered.failures;
    }
    if (progress) progress(answered.at.size());
    if (!shop.Running()) break;
  }
  return answered;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

// One look at the link while the receipts are answered.
struct Sample {
  std::size_t answered = 0;
  double seconds = 0;  // since the drop
  CpuTime cpu;
};

// Time and CPU per receipt by the number of files waiting when they were
// answered: 1-99, then each power of ten up to the N dropped.
void PrintByBacklog(const std::vector<Sample>& samples, int receipts) {
  if (samples.empty()) return;
  // The first sample at or past `answered` receipts.
  const auto at = [&](std::size_t answered) -> const Sample& {
    for (const Sample& sample : samples) {
      if (sample.answered >= answered) return sample;
    }
    return samples.back();
  };
  std::vector<int> bounds;  // waiting: from, down to the next
  for (int waiting = 100; waiting < receipts; waiting *= 10) bounds.push_back(waiting);
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(receipts);
  std::printf("by files waiting when answered:");
  for (std::size_t i = bounds.size() - 1; i > 0; --i) {
    const Sample& from = at(static_cast<std::size_t>(receipts - bounds[i]));
    const Sample& to = at(static_cast<std::size_t>(receipts - bounds[i - 1]));
    const double count = static_cast<double>(to.answered - from.answered);
    if (count <= 0) continue;
    const CpuTime cpu = to.cpu - from.cpu;
    std::printf(" %d-%d: %.0f receipts, %.1f ms and CPU %.2f ms (user %.2f) per receipt;", bounds[i],
                std::max(1, bounds[i - 1]), count, (to.seconds - from.seconds) * 1000.0 / count, cpu.Total() / count,
                cpu.user / count);
  }
  std::printf("\n");
}

int main(int argc, char** argv) {
  int receipts = 1000;
  int printMs = 0;
  int traced = 100;
  int idle = 40;
  unsigned seed = 1;
  std::string program;
  bool pace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pace") == 0) {
      pace = true;
    } else if (std::strcmp(argv[i], "--print-ms") == 0 && i + 1 < argc) {
      printMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--receipts") == 0 && i + 1 < argc) {
      receipts = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--traced") == 0 && i + 1 < argc) {
      traced = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      idle = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
      program = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: receipt_bench [--receipts N] [--pace] [--print-ms P] [--traced K] [--idle M] [--seed S] "
                   "[--link PATH]\n");
      return 2;
    }
  }
  ::setenv("FIREBIRD", KALVENTO_FIREBIRD_CONF_DIR, 1);

  std::vector<std::string> simulator;
  if (pace) simulator.push_back("--pace");
  if (printMs > 0) simulator.insert(simulator.end(), {"--print-ms", std::to_string(printMs)});
  LinkInstallation shop(simulator);
  if (!program.empty()) shop.UseProgram(program);
  shop.Start();
  if (!shop.WaitReady(60s)) {
    std::fprintf(stderr, "the link did not start:\n%s\n", shop.Output().c_str());
    return 1;
  }
  const pid_t link = shop.Pid();
  const std::size_t requestsBefore = shop.Printer().Printed("request").size();

  // Written aside, then renamed in one after another.
  const std::string staging = shop.Root() + "/staging";
  std::filesystem::create_directories(staging);
  std::vector<std::string> names;
  for (int i = 0; i < receipts; ++i) {
    names.push_back("ABC_" + std::to_string(100000 + i));
    WriteAside(staging, names.back() + ".csv", Receipt(i));
  }
  std::printf("link pid %d; resident size at start %.1f MB\n", static_cast<int>(link), StatusMb(link, "VmRSS"));
  const LineCount lineBefore = LineCountOf(shop.Printer());
  const GapsByPair gapsBefore = GapsOf(shop.Printer());
  // The idle line before the drop is not the run's.
  shop.Printer().Control(R"({"gap_from_now":true})");
  const CpuTime cpuBefore = CpuMs(link);
  const auto dropped = Clock::now();
  std::size_t nextSample = 1000;
  std::vector<std::pair<std::size_t, double>> resident;  // receipts answered, MB
  std::vector<Sample> samples{{0, 0.0, cpuBefore}};
  const Answered answered = DropAndWait(shop, staging, names, [&](std::size_t count) {
    samples.push_back({count, std::chrono::duration<double>(Clock::now() - dropped).count(), CpuMs(link)});
    while (count >= nextSample) {
      resident.emplace_back(nextSample, StatusMb(link, "VmRSS"));
      nextSample += 1000;
    }
  });
  const double elapsed = std::chrono::duration<double>(Clock::now() - dropped).count();
  const CpuTime cpu = CpuMs(link) - cpuBefore;
  const LineCount line = LineCountOf(shop.Printer()) - lineBefore;
  const GapsByPair gapsAfter = GapsOf(shop.Printer());
  if (static_cast<int>(answered.at.size()) < receipts) {
    std::fprintf(stderr, "only %zu of %d receipts answered:\n%s\n", answered.at.size(), receipts,
                 shop.Output().c_str());
    return 1;
  }

  // The commands the printer carried out, by purpose, from its journal.
  struct Purpose {
    std::size_t commands = 0;
    std::size_t out = 0;
    std::size_t back = 0;
  };
  std::map<std::string, Purpose> byPurpose;
  std::size_t requestBytes = 0;
  std::size_t replyBytes = 0;
  std::size_t commands = 0;
  const auto requests = shop.Printer().Printed("request");
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
    const std::size_t out = kRequestFrameOverhead + LineBytes(requests[i].value("data", std::string()));
    const std::size_t back = kReplyFrameOverhead + LineBytes(requests[i].value("reply", std::string()));
    Purpose& purpose = byPurpose[PurposeOf(requests[i].value("cmd", 0))];
    ++purpose.commands;
    purpose.out += out;
    purpose.back += back;
    requestBytes += out;
    replyBytes += back;
    ++commands;
  }
  const std::size_t wireBytes = requestBytes + replyBytes;
  // The line's floor: every byte exchanged, both ways, and the printing time.
  const std::int64_t lineBytes = line.in + line.out;
  const double printing = static_cast<double>(line.printingMs) / 1000.0;
  const double floor = static_cast<double>(lineBytes) / kLineBytesPerSecond + printing;

  std::vector<double> latencies;
  for (const auto& [name, at] : answered.at) latencies.push_back(at);
  std::printf("receipts: %d of %d lines, printer %s, %d answered .err\n", receipts, kLinesPerReceipt,
              pace ? "paced at 19200 baud" : "unpaced", answered.failures);
  std::printf("elapsed: %.1f s   receipts per minute: %.0f   per receipt: %.1f ms\n", elapsed,
              receipts / elapsed * 60.0, elapsed / receipts * 1000.0);
  std::printf("drop to answer: first %.2f s, median %.1f s, 95%% %.1f s, last %.1f s\n", Percentile(latencies, 0.0),
              Percentile(latencies, 0.5), Percentile(latencies, 0.95), Percentile(latencies, 1.0));
  std::printf(
      "commands carried out: %zu, their frames %zu bytes (%zu out, %zu back) = %.1f commands and %.0f bytes "
      "per receipt\n",
      commands, wireBytes, requestBytes, replyBytes, static_cast<double>(commands) / receipts,
      static_cast<double>(wireBytes) / receipts);
  std::printf("per receipt by purpose: commands, bytes out + back, ms on the line at 1920 bytes/s\n");
  for (const std::string& name : kPurposes) {
    const auto found = byPurpose.find(name);
    if (found == byPurpose.end()) continue;
    const Purpose& purpose = found->second;
    const double n = static_cast<double>(receipts);
    std::printf("  %-14s %5.2f commands %6.1f + %6.1f bytes %6.1f ms\n", name.c_str(),
                static_cast<double>(purpose.commands) / n, static_cast<double>(purpose.out) / n,
                static_cast<double>(purpose.back) / n,
                static_cast<double>(purpose.out + purpose.back) / kLineBytesPerSecond / n * 1000.0);
  }
  std::printf(
      "on the line (the simulator's count): %lld bytes in, %lld out, %lld busy bytes while printing; "
      "printing time %.1f s\n",
      static_cast<long long>(line.in), static_cast<long long>(line.out), static_cast<long long>(line.busy), printing);
  std::printf(
      "line floor (bytes both ways at 1920 bytes/s + printing): %.1f s (%.1f ms per receipt, %.0f receipts "
      "per minute); measured / floor = %.3f, %.1f ms per receipt over it\n",
      floor, floor / receipts * 1000.0, receipts / floor * 60.0, elapsed / floor,
      (elapsed - floor) / receipts * 1000.0);
  PrintGaps(gapsBefore, gapsAfter, receipts);
  std::printf("link CPU: %.0f ms in all, %.2f ms per receipt (user %.2f ms, system %.2f ms)\n", cpu.Total(),
              cpu.Total() / receipts, cpu.user / receipts, cpu.system / receipts);
  std::printf("link resident size (VmRSS) by receipts answered:");
  for (const auto& [count, mb] : resident) std::printf(" %zu: %.1f MB;", count, mb);
  std::printf(" peak (VmHWM) %.1f MB\n", StatusMb(link, "VmHWM"));
  PrintByBacklog(samples, receipts);

  // Page writes and reads, with strace attached for `traced` more receipts.
  if (traced > 0) {
    const std::string traceFile = shop.Root() + "/strace.txt";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
      const std::string target = std::to_string(link);
      ::execlp("strace", "strace", "-f", "-qq", "-e", "trace=pwrite64,pread64,fsync,fdatasync", "-o", traceFile.c_str(),
               "-p", target.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(1s);  // attached to every thread
    std::vector<std::string> tracedNames;
    for (int i = 0; i < traced; ++i) {
      tracedNames.push_back("ABC_" + std::to_string(300000 + i));
      WriteAside(staging, tracedNames.back() + ".csv", Receipt(receipts + i));
    }
    const Answered tracedAnswers = DropAndWait(shop, staging, tracedNames);
    std::this_thread::sleep_for(200ms);
    ::kill(tracer, SIGINT);  // detaches
    ::waitpid(tracer, nullptr, 0);
    const std::set<int> database = DescriptorsOn(link, shop.DbPath());
    std::ifstream trace(traceFile);
    std::string traceLine;
    const std::regex call(R"(^(?:\d+\s+)?(pwrite64|pread64|fsync|fdatasync)\((\d+),)");
    const std::regex offset(R"(, (\d+)\) += )");
    std::map<std::string, long> counts;
    std::map<long long, long> writesByPage;  // by page offset
    while (std::getline(trace, traceLine)) {
      std::smatch match;
      if (!std::regex_search(traceLine, match, call)) continue;
      if (database.count(std::stoi(match[2].str())) == 0) continue;
      ++counts[match[1].str()];
      std::smatch at;
      if (match[1].str() == "pwrite64" && std::regex_search(traceLine, at, offset))
        ++writesByPage[std::stoll(at[1].str())];
    }
    std::printf("database file (fds:");
    for (const int fd : database) std::printf(" %d", fd);
    std::printf(
        "), %d receipts under strace (%zu answered): %.1f page writes (pwrite64), %.1f page reads (pread64), "
        "%.1f fsync+fdatasync per receipt\n",
        traced, tracedAnswers.at.size(), static_cast<double>(counts["pwrite64"]) / traced,
        static_cast<double>(counts["pread64"]) / traced,
        static_cast<double>(counts["fsync"] + counts["fdatasync"]) / traced);
    // The pages written most: the header page (offset 0) and the transaction
    // inventory page are written at every transaction's start and end.
    std::vector<std::pair<long, long long>> pages;
    for (const auto& [at, count] : writesByPage) pages.emplace_back(count, at);
    std::sort(pages.rbegin(), pages.rend());
    std::printf("page writes per receipt by file offset:");
    for (std::size_t i = 0; i < pages.size() && i < 12; ++i) {
      std::printf(" @%lld %.1f;", pages[i].second, static_cast<double>(pages[i].first) / traced);
    }
    std::printf(" %zu pages in all\n", pages.size());
  }

  // One file at a time into an idle link, at random moments.
  if (idle > 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseMs(0, 1000);
    std::vector<double> idleMs;
    for (int i = 0; i < idle; ++i) {
      const std::string name = "ABC_" + std::to_string(500000 + i);
      WriteAside(staging, name + ".csv", Receipt(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
      std::filesystem::rename(staging + "/" + name + ".csv", shop.InboundDir() + "/" + name + ".csv");
      const auto at = Clock::now();
      const std::string ok = shop.AnswerDir() + "/" + name + ".ok";
      const std::string err = shop.AnswerDir() + "/" + name + ".err";
      while (!std::filesystem::exists(ok) && !std::filesystem::exists(err) && Clock::now() - at < 30s) {
        std::this_thread::sleep_for(1ms);
      }
      idleMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
    }
    std::printf("idle drop to answer, %d single receipts: min %.0f ms, median %.0f ms, 90%% %.0f ms, max %.0f ms\n",
                idle, Percentile(idleMs, 0.0), Percentile(idleMs, 0.5), Percentile(idleMs, 0.9),
                Percentile(idleMs, 1.0));
  }
  shop.Signal(SIGTERM);
  shop.WaitExit(30s);
  return 0;
}
