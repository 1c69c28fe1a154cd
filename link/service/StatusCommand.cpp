#include "StatusCommand.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>

#include "InboundQueue.h"
#include "NamedMutex.h"
#include "PlainFiles.h"
#include "StatusFile.h"
#include "StatusJson.h"
#include "StatusSettings.h"
#include "StuckCheck.h"

namespace kalvento {
namespace {

std::int64_t EpochNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The status file lies in the group's logs folder and --status is run by
// root too: every byte of it, and every file name it carries, is shown with
// control characters escaped, so nothing in it can drive the terminal.
// `json`: as JSON escapes (a raw control character is no valid JSON anyway).
std::string Escaped(const std::string& text, bool json) {
  std::string shown;
  shown.reserve(text.size());
  char code[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned control = 0x100;  // none
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      control = byte;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      control = static_cast<unsigned char>(text[++i]);  // a C1 control in UTF-8
    }
    if (control == 0x100) {
      shown += text[i];
      continue;
    }
    std::snprintf(code, sizeof code, json ? "\\u%04X" : "\\x%02X", control);
    shown += code;
  }
  return shown;
}

// Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does but may
// not be signalled by this user. The test for pid > 0 comes first because kill() takes zero and
// negative values as groups of processes.
bool ProcessAlive(long long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

StatusCommand::StatusCommand(MachineSettings machine, std::string startedLock)
    : machine_(std::move(machine)), startedLock_(std::move(startedLock)) {}

std::string StatusCommand::StatusPath() const {
  // The logs folder as the link finds it (IniLink::LogsDir), without loading
  // LINK.INI, which the link would write back.
  return StatusFile::PathIn(machine_.Kalvento("Local_Install_Dir") + "/Logs");
}

std::string StatusCommand::InboundFolder() const {
  // As the link finds it (IniLink::GetToFPDir).
  const std::string remote = machine_.Kalvento("Remote_Exch_Lnk");
  if (!remote.empty()) return remote + "/To_FP";
  return machine_.Kalvento("Local_Install_Dir") + "/Exch/Lnk/To_FP";
}

std::int64_t StatusCommand::StuckAfterSeconds() const { return StatusSettings::From(machine_).stuckAfterSeconds; }

int StatusCommand::Run(bool json, std::ostream& out) const {
  const bool running = NamedMutex::Exists(startedLock_);
  const std::string path = StatusPath();
  // Never through a link a member of the group put under the status's name.
  const std::optional<std::string> text = ReadPlainFile(path);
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
    // Counted where this installation's link takes its files, not in a
    // folder the status file names.
    status->queue = CountWaiting(InboundFolder(), now);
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
    if (text) out << Escaped(*text, true);
  } else {
    out << Escaped(headline, false) << "\n";
    if (status) out << Escaped(StatusForPerson(*status, now), false);
  }
  out.flush();
  return verdict;
}

}  // namespace kalvento
