// fp550-sim: a simulated FP-550 fiscal printer on a pseudo-terminal.
// Usage and the control protocol: sim/README.md, or fp550-sim --help.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "Clock.h"
#include "Cp1250.h"
#include "PrinterView.h"
#include "PtyServer.h"
#include "SimWindow.h"
#include "Simulator.h"
#include "Tape.h"

namespace {

using kalvento::sim::Json;

// Goes to stdout for --help and to stderr after a usage error. ParseArguments() does not read it,
// so a new flag must be added in both places.
constexpr const char* kUsage =
    "usage: fp550-sim --link PATH [--state FILE] [--journal FILE] [--control SOCKET]\n"
    "                 [--pace] [--print-ms N] [--window] [faults]\n"
    "faults: --paper-out --journal-out --display-unplugged --not-fiscalised\n"
    "        --clock-not-set --clock-offset SECONDS --power-off --refuse-next N\n"
    "        --garbage-next N --corrupt-next N --reply-delay-ms N\n"
    "        --refuse-command C[:K[:PREFIX]] --power-off-after C --firmware TEXT --operator-password P\n";

// The machine's local time; the printer's own clock is this plus its offset.
class HostClock final : public kalvento::Clock {
 public:
  // localtime_r() fills the local struct instead of storage shared between threads. tm counts
  // years from 1900 and months from 0, so 126 and 0 become 2026 and 1. The milliseconds are the
  // remainder within the second: 5250 ms since the epoch gives 250.
  kalvento::LocalTime Now() const override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
  }
};

struct Arguments {
  std::string link;
  kalvento::sim::SimulatorOptions options;
  std::string control;
  bool window = false;
  // Begins as an empty object, not null, so main() can tell by empty() that no flag set anything
  // and skip the request.
  Json settings = Json::object();  // start-up faults, as control requests
};

// Exits with status 2, apart from the 1 that main() returns for failures at run time. Since it
// never returns, callers need no path after it.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fp550-sim: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// The whole text must be used up: "12x" stops at the x and is refused. Empty text needs its own
// test, because there the end pointer already stands on the terminator. Numbers too large for 64
// bits come back as the nearest limit, which the range checks in Control() then refuse.
std::int64_t Number(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const std::int64_t value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') UsageError(flag + " needs a whole number, not \"" + text + "\"");
  return value;
}

// Most flags only fill in members of one control request, so their ranges are checked by Control()
// and not here. A repeated flag overwrites the earlier one; --paper-out and --journal-out write
// the same member, so the later one counts.
Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> args(argv + 1, argv + argc);
  Json refusal;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Moves i onto the value, so the loop's own step then passes over it. The value is taken as it
    // stands, which lets --clock-offset take -3600. `flag` still refers to the flag itself, so
    // error messages name the right argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) UsageError(flag + " needs a value");
      return args[++i];
    };
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (flag == "--link") a.link = value();
    else if (flag == "--state") a.options.statePath = value();
    else if (flag == "--journal") a.options.journalPath = value();
    else if (flag == "--control") a.control = value();
    else if (flag == "--pace") a.settings["pace"] = true;
    else if (flag == "--window") a.window = true;
    else if (flag == "--print-ms") a.settings["print_ms"] = Number(flag, value());
    else if (flag == "--paper-out") a.settings["paper"] = "out";
    else if (flag == "--journal-out") a.settings["paper"] = "journal_out";
    else if (flag == "--display-unplugged") a.settings["display"] = "unplugged";
    else if (flag == "--not-fiscalised") a.settings["fiscalised"] = false;
    else if (flag == "--clock-not-set") a.settings["clock_set"] = false;
    else if (flag == "--clock-offset") a.settings["clock_offset"] = Number(flag, value());
    else if (flag == "--power-off") a.settings["power"] = "off";
    else if (flag == "--refuse-next") a.settings["refuse_next"] = Number(flag, value());
    else if (flag == "--garbage-next") a.settings["garbage_next"] = Number(flag, value());
    else if (flag == "--corrupt-next") a.settings["corrupt_next"] = Number(flag, value());
    else if (flag == "--reply-delay-ms") a.settings["reply_delay_ms"] = Number(flag, value());
    else if (flag == "--power-off-after") a.settings["power_off_after"] = Number(flag, value());
    else if (flag == "--firmware") a.settings["firmware"] = value();
    else if (flag == "--operator-password") a.settings["operator_password"] = value();
    else if (flag == "--refuse-command") {
      // C[:K[:PREFIX]]
      const std::string rule = value();
      // For "48:2:A:B" the colons are found at 2 and 4, giving command 48, occurrence 2 and prefix
      // "A:B"; later colons belong to the prefix. For "48:2" second is npos, and the huge length
      // in substr() simply means up to the end.
      const std::size_t first = rule.find(':');
      const std::size_t second = first == std::string::npos ? first : rule.find(':', first + 1);
      // Starts afresh, so a second --refuse-command does not inherit the occurrence or prefix of
      // the first.
      refusal = Json();
      refusal["refuse_command"] = Number(flag, rule.substr(0, first));
      if (first != std::string::npos) refusal["occurrence"] = Number(flag, rule.substr(first + 1, second - first - 1));
      if (second != std::string::npos) refusal["data_prefix"] = rule.substr(second + 1);
    } else UsageError("unknown argument \"" + flag + "\"");
  }
  if (a.link.empty()) UsageError("--link PATH is required");
  if (!refusal.is_null()) a.settings.update(refusal);
  return a;
}

// Looks only at whether the variables are set. QT_QPA_PLATFORM counts because Qt can run on a
// platform plugin that needs no display server.
bool DisplayAvailable() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// Serves the line on a second thread while the window runs on this one; the
// window closing stops the line, and a stop signal closes the window.
void RunWithWindow(int argc, char** argv, kalvento::sim::Simulator& simulator, kalvento::sim::PtyServer& server) {
  using namespace kalvento::sim;
  QApplication app(argc, argv);
  PrinterView view;
  simulator.GetJournal().SetListener([&view](const Json& entry) { view.AppendTape(TapeLines(entry)); });
  const auto showDisplay = [&view, &simulator] {
    view.SetDisplay(Cp1250ToUtf8(simulator.State().displayUpper), Cp1250ToUtf8(simulator.State().displayLower));
  };
  // Fills the view before the line thread exists. From then on showDisplay runs on that thread,
  // after each round, so the simulator's state is not read here while the line changes it.
  showDisplay();
  server.SetAfterRound(showDisplay);
  SimWindow window(view);
  window.show();

  // An exception that left the thread function would end the process, so it is kept here and
  // thrown again on this thread. join() comes before the read, so no lock is needed.
  std::exception_ptr failure;
  std::thread line([&] {
    try {
      server.Run();
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued, so that quit() runs in the application's own thread and event loop. If Run() ends
    // before exec() has started, the call waits in the queue and still ends the loop.
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  // When the window was closed first, Run() is still serving; without this request join() would
  // wait until a signal came.
  server.RequestStop();
  line.join();
  // The listener refers to `view`, which ends with this function while the simulator lives on. It
  // is removed only after join(), when the line thread can no longer call it.
  simulator.GetJournal().SetListener(nullptr);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  try {
    // Declared in order of dependence: the clock must outlive the simulator, and the simulator the
    // server, so they are destroyed in reverse.
    HostClock clock;
    kalvento::sim::Simulator simulator(args.options, clock);
    // Applied before the server creates the link, so a host finds the start-up faults already in
    // force. Flags that change the memory, such as --not-fiscalised, are also saved when a state
    // file is given.
    if (!args.settings.empty()) {
      const Json answer = simulator.Control(args.settings);
      if (!answer.at("ok").get<bool>()) UsageError(answer.at("error").get<std::string>());
    }
    kalvento::sim::PtyServer server(simulator, args.link, args.control);
    std::printf("fp550-sim: serving %s at %s\n", server.SlaveName().c_str(), args.link.c_str());
    // Stdout is buffered in full when it is a pipe; without the flush a program waiting for this
    // line would not see it while the server runs.
    std::fflush(stdout);
    if (args.window && DisplayAvailable()) {
      RunWithWindow(argc, argv, simulator, server);
    } else {
      if (args.window) std::fprintf(stderr, "fp550-sim: no display; running without the window\n");
      server.Run();
    }
    // Reached only when serving ended without an exception. Unlike the saves made while serving, a
    // failure here throws and turns the exit status into 1.
    simulator.SaveState();
    std::printf("fp550-sim: stopped\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fp550-sim: %s\n", e.what());
    return 1;
  }
}
