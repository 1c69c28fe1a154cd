// Receipts through the whole link: N receipt files of five lines each are
// dropped into the inbound folder of a running `Brovinta --headless` at once,
// and the answers are timed as they appear.
//
//   receipt_bench [--receipts N] [--pace]
//
// --pace runs the simulated printer at the real line's 19200 baud. The wire
// time floor is what the bytes the link and the printer exchanged (request
// and reply frames of every command in the printer's journal) take on a
// 19200-baud line at 1920 bytes a second: no link can answer faster on that
// line. Unpaced, the time per receipt is the link's own cost (files,
// database, conversion, the exchange itself) with a printer that answers at
// once.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
constexpr std::size_t kRequestFrameOverhead = 9;
constexpr std::size_t kReplyFrameOverhead = 16;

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

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  int receipts = 1000;
  bool pace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pace") == 0) {
      pace = true;
    } else if (std::strcmp(argv[i], "--receipts") == 0 && i + 1 < argc) {
      receipts = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: receipt_bench [--receipts N] [--pace]\n");
      return 2;
    }
  }
  ::setenv("FIREBIRD", KALVENTO_FIREBIRD_CONF_DIR, 1);

  LinkInstallation shop(pace ? std::vector<std::string>{"--pace"} : std::vector<std::string>{});
  shop.Start();
  if (!shop.WaitReady(60s)) {
    std::fprintf(stderr, "the link did not start:\n%s\n", shop.Output().c_str());
    return 1;
  }
  const std::size_t requestsBefore = shop.Printer().Printed("request").size();

  // Written aside, then renamed in one go: all are there before the next pass.
  const std::string staging = shop.Root() + "/staging";
  std::filesystem::create_directories(staging);
  std::vector<std::string> names;
  for (int i = 0; i < receipts; ++i) {
    names.push_back("ABC_" + std::to_string(100000 + i));
    std::ofstream(staging + "/" + names.back() + ".csv", std::ios::binary) << Receipt(i);
  }
  shop.Signal(SIGSTOP);
  for (const std::string& name : names) {
    std::filesystem::rename(staging + "/" + name + ".csv", shop.InboundDir() + "/" + name + ".csv");
  }
  const auto dropped = Clock::now();
  shop.Signal(SIGCONT);

  std::map<std::string, double> answeredAt;  // seconds after the drop
  int failures = 0;
  const auto deadline = dropped + std::chrono::hours(2);
  while (static_cast<int>(answeredAt.size()) < receipts && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    const double now = std::chrono::duration<double>(Clock::now() - dropped).count();
    for (const std::string& answer : shop.AnswerNames()) {
      if (!answer.starts_with("ABC_")) continue;
      const std::string name = answer.substr(0, answer.rfind('.'));
      if (answeredAt.emplace(name, now).second && answer.ends_with(".err")) ++failures;
    }
    if (!shop.Running()) break;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - dropped).count();
  if (static_cast<int>(answeredAt.size()) < receipts) {
    std::fprintf(stderr, "only %zu of %d receipts answered:\n%s\n", answeredAt.size(), receipts,
                 shop.Output().c_str());
    return 1;
  }

  std::size_t requestBytes = 0;
  std::size_t replyBytes = 0;
  std::size_t commands = 0;
  const auto requests = shop.Printer().Printed("request");
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
    requestBytes += kRequestFrameOverhead + LineBytes(requests[i].value("data", std::string()));
    replyBytes += kReplyFrameOverhead + LineBytes(requests[i].value("reply", std::string()));
    ++commands;
  }
  const std::size_t wireBytes = requestBytes + replyBytes;
  const double floor = static_cast<double>(wireBytes) / kLineBytesPerSecond;

  std::vector<double> latencies;
  for (const auto& [name, at] : answeredAt) latencies.push_back(at);
  std::printf("receipts: %d of %d lines, printer %s, %d answered .err\n", receipts, kLinesPerReceipt,
              pace ? "paced at 19200 baud" : "unpaced", failures);
  std::printf("elapsed: %.1f s   receipts per minute: %.0f   per receipt: %.1f ms\n", elapsed,
              receipts / elapsed * 60.0, elapsed / receipts * 1000.0);
  std::printf("drop to answer: first %.2f s, median %.1f s, 95%% %.1f s, last %.1f s\n",
              Percentile(latencies, 0.0), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
              Percentile(latencies, 1.0));
  std::printf("on the line: %zu commands, %zu bytes (%zu out, %zu back) = %.1f commands and %.0f bytes per receipt\n",
              commands, wireBytes, requestBytes, replyBytes, static_cast<double>(commands) / receipts,
              static_cast<double>(wireBytes) / receipts);
  // The simulator paces what it sends; the link's requests reach it at once.
  std::printf("of which the paced simulator sends %.1f s (%.1f ms per receipt)\n",
              static_cast<double>(replyBytes) / kLineBytesPerSecond,
              static_cast<double>(replyBytes) / kLineBytesPerSecond / receipts * 1000.0);
  std::printf("wire-time floor at 1920 bytes/s: %.1f s (%.1f ms per receipt, %.0f receipts per minute); "
              "measured / floor = %.2f\n",
              floor, floor / receipts * 1000.0, receipts / floor * 60.0, elapsed / floor);
  shop.Signal(SIGTERM);
  shop.WaitExit(30s);
  return 0;
}
