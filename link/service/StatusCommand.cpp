#include "StatusCommand.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "InboundQueue.h"
#include "NamedMutex.h"
#include "StatusFile.h"
#include "StatusJson.h"
#include "StatusSettings.h"
#include "StuckCheck.h"

namespace kalvento {
namespace {

std::int64_t EpochNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ProcessAlive(long long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

StatusCommand::StatusCommand(MachineSettings machine, std::string startedLock)
    : machine_(std::move(machine)), startedLock_(std::move(startedLock)) {}

std::string StatusCommand::StatusPath() const {
  // The logs folder as the link finds it (IniLink::LogsDir), without loading
  // LINK.INI, which the link would write back.
  return StatusFile::PathIn(machine_.Kalvento("Local_Install_Dir") + "/Logs");
}

std::int64_t StatusCommand::StuckAfterSeconds() const { return StatusSettings::From(machine_).stuckAfterSeconds; }

int StatusCommand::Run(bool json, std::ostream& out) const {
  const bool running = NamedMutex::Exists(startedLock_);
  const std::string path = StatusPath();
  const std::optional<std::string> text = ReadWhole(path);
  std::optional<StatusSnapshot> status = text ? StatusFromJson(*text) : std::nullopt;
  const std::int64_t now = EpochNow();

  int verdict = kRunning;
  std::string headline;
  if (!running) {
    verdict = kNotRunning;
    headline = "Brovinta is not running";
    if (status) headline += "; its last status, written " + status->written + ":";
  } else if (!status || !ProcessAlive(status->pid)) {
    verdict = kStuck;
    headline = "Brovinta is running but keeps no status of its own in " + path;
  } else {
    status->queue = CountWaiting(status->queue.folder, now);
    const std::int64_t unchanged = now - status->stateSinceEpoch;
    if (status->state == link_state::kPrinterLost || status->state == link_state::kWaitingForPort) {
      verdict = kPrinterLost;
      headline = "Brovinta is running, but its PRINTER IS LOST: \"" + status->state + "\" for " +
                 std::to_string(unchanged) + " s";
    } else if (const auto stuck = StuckVerdict(*status, now, StuckAfterSeconds())) {
      verdict = kStuck;
      headline = *stuck;
    } else {
      headline = "Brovinta is running (pid " + std::to_string(status->pid) + ")";
    }
  }

  if (json) {
    if (text) out << *text;
  } else {
    out << headline << "\n";
    if (status) out << StatusForPerson(*status, now);
  }
  out.flush();
  return verdict;
}

}  // namespace kalvento
