#include "Simulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Cp1250.h"

namespace kalvento::sim {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

Json Ok() {
  Json j;
  j.Add("ok", true);
  return j;
}

Json Failure(const std::string& error) {
  Json j;
  j.Add("ok", false);
  j.Add("error", error);
  return j;
}

// Whole number in [low, high]; throws JsonError with the member's name.
std::int64_t Ranged(const Json& value, const std::string& key, std::int64_t low, std::int64_t high) {
  if (!value.IsInt() || value.AsInt() < low || value.AsInt() > high)
    throw JsonError(key + ": a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                    " expected");
  return value.AsInt();
}

const std::string& Choice(const Json& value, const std::string& key, std::initializer_list<const char*> allowed) {
  if (value.IsString())
    for (const char* option : allowed)
      if (value.AsString() == option) return value.AsString();
  std::string list;
  for (const char* option : allowed) list += (list.empty() ? "" : ", ") + std::string("\"") + option + "\"";
  throw JsonError(key + ": one of " + list + " expected");
}

bool Flag(const Json& value, const std::string& key) {
  if (!value.IsBool()) throw JsonError(key + ": true or false expected");
  return value.AsBool();
}

}  // namespace

std::optional<PrinterState> LoadStateFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    throw StateFileError(SystemError("cannot read state file", path));
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    return StateFromJson(Json::Parse(text.str()));
  } catch (const JsonError& e) {
    throw StateFileError("state file " + path + " is damaged: " + e.what());
  }
}

void SaveStateFile(const std::string& path, const PrinterState& state) {
  const std::string temporary = path + ".tmp";
  const std::string text = StateToJson(state).Dump() + "\n";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw StateFileError(SystemError("cannot write state file", temporary));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = SystemError("cannot write state file", temporary);
      ::close(fd);
      throw StateFileError(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw StateFileError(SystemError("cannot write state file", temporary));
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    throw StateFileError(SystemError("cannot replace state file", path));
}

Simulator::Simulator(const SimulatorOptions& options, const Clock& clock) : options_(options) {
  if (!options_.statePath.empty()) {
    if (auto loaded = LoadStateFile(options_.statePath)) state_ = std::move(*loaded);
  }
  journal_ = std::make_unique<Journal>(options_.journalPath);
  printer_ = std::make_unique<FiscalPrinter>(state_, *journal_, clock);
  link_ = std::make_unique<PrinterLink>(*printer_, *journal_, [this] { SaveStateReporting(); });
}

void Simulator::SaveState() {
  if (!options_.statePath.empty()) SaveStateFile(options_.statePath, state_);
}

void Simulator::SaveStateReporting() {
  try {
    SaveState();
  } catch (const StateFileError& e) {
    // The printer keeps working from memory, as a real one with a failing
    // battery would; the technician sees why on stderr.
    std::fprintf(stderr, "fp550-sim: %s\n", e.what());
  }
}

Json Simulator::StateDump() const {
  Json dump = StateToJson(state_);
  Json faults;
  const LinkFaults& f = link_->Faults();
  faults.Add("power_off", f.powerOff);
  faults.Add("refuse_next", f.refuseNext);
  faults.Add("garbage_next", f.garbageNext);
  faults.Add("corrupt_next", f.corruptNext);
  faults.Add("reply_delay_ms", static_cast<std::int64_t>(f.replyDelay.count()));
  Json rules{JsonArray{}};
  for (const RefusalRule& rule : printer_->RefusalRules()) {
    Json r;
    r.Add("command", rule.command);
    r.Add("occurrence", rule.occurrence);
    r.Add("data_prefix", Cp1250ToUtf8(rule.dataPrefix));
    r.Add("seen", rule.seen);
    rules.Push(std::move(r));
  }
  faults.Add("refuse_command", std::move(rules));
  dump.Add("faults", std::move(faults));
  Json timing;
  timing.Add("pace", link_->Timing().pace);
  timing.Add("print_ms", static_cast<std::int64_t>(link_->Timing().printPerLine.count()));
  dump.Add("timing", std::move(timing));
  dump.Add("clock", printer_->ClockText());
  return dump;
}

std::string Simulator::ControlLine(const std::string& line) {
  Json answer;
  try {
    answer = Control(Json::Parse(line));
  } catch (const JsonError& e) {
    answer = Failure(e.what());
  }
  return answer.Dump();
}

Json Simulator::Control(const Json& request) {
  if (!request.IsObject()) return Failure("a JSON object expected");
  constexpr std::int64_t kMaxCount = 1'000'000;
  constexpr std::int64_t kMaxDelayMs = 600'000;
  // Everything is checked before anything is applied, so a request with one
  // bad member changes nothing.
  try {
    for (const auto& [key, value] : request.AsObject()) {
      if (key == "query") Choice(value, key, {"state"});
      else if (key == "paper") Choice(value, key, {"out", "journal_out", "in"});
      else if (key == "display") Choice(value, key, {"unplugged", "plugged"});
      else if (key == "power") Choice(value, key, {"off", "on"});
      else if (key == "fiscalised" || key == "clock_set" || key == "pace" || key == "clear_faults") Flag(value, key);
      else if (key == "clock_offset") Ranged(value, key, -100LL * 365 * 86400, 100LL * 365 * 86400);
      else if (key == "refuse_next" || key == "garbage_next" || key == "corrupt_next") Ranged(value, key, 0, kMaxCount);
      else if (key == "reply_delay_ms" || key == "print_ms") Ranged(value, key, 0, kMaxDelayMs);
      else if (key == "refuse_command") Ranged(value, key, 32, 127);
      else if (key == "occurrence") Ranged(value, key, 1, kMaxCount);
      else if (key == "data_prefix") value.AsString();
      else if (key == "firmware" || key == "operator_password") {
        if (!value.IsString() || value.AsString().empty()) throw JsonError(key + ": a non-empty text expected");
      } else {
        throw JsonError("unknown member \"" + key + "\"");
      }
    }
    if ((request.Find("occurrence") || request.Find("data_prefix")) && !request.Find("refuse_command"))
      throw JsonError("occurrence and data_prefix belong to refuse_command");
  } catch (const JsonError& e) {
    return Failure(e.what());
  }

  bool memoryChanged = false;
  LinkFaults& faults = link_->Faults();
  for (const auto& [key, value] : request.AsObject()) {
    if (key == "clear_faults" && value.AsBool()) {
      faults = LinkFaults{};
      state_.conditions = Conditions{};
      printer_->ClearRefusalRules();
    } else if (key == "paper") {
      state_.conditions.paperOut = value.AsString() == "out";
      state_.conditions.journalOut = value.AsString() == "journal_out";
    } else if (key == "display") {
      state_.conditions.displayUnplugged = value.AsString() == "unplugged";
    } else if (key == "power") {
      if (value.AsString() == "off") link_->PowerOff();
      else link_->PowerOn();
    } else if (key == "fiscalised") {
      state_.fiscalised = value.AsBool();
      memoryChanged = true;
    } else if (key == "clock_set") {
      state_.clockSet = value.AsBool();
      memoryChanged = true;
    } else if (key == "clock_offset") {
      state_.clockOffsetSeconds = value.AsInt();
      memoryChanged = true;
    } else if (key == "refuse_next") {
      faults.refuseNext = static_cast<int>(value.AsInt());
    } else if (key == "garbage_next") {
      faults.garbageNext = static_cast<int>(value.AsInt());
    } else if (key == "corrupt_next") {
      faults.corruptNext = static_cast<int>(value.AsInt());
    } else if (key == "reply_delay_ms") {
      faults.replyDelay = std::chrono::milliseconds(value.AsInt());
    } else if (key == "print_ms") {
      link_->Timing().printPerLine = std::chrono::milliseconds(value.AsInt());
    } else if (key == "pace") {
      link_->Timing().pace = value.AsBool();
    } else if (key == "refuse_command") {
      RefusalRule rule;
      rule.command = static_cast<int>(value.AsInt());
      rule.occurrence = static_cast<int>(request.IntOr("occurrence", 1));
      rule.dataPrefix = Utf8ToCp1250(request.StringOr("data_prefix", ""));
      printer_->AddRefusalRule(std::move(rule));
    } else if (key == "firmware") {
      state_.firmware = value.AsString();
      memoryChanged = true;
    } else if (key == "operator_password") {
      state_.operatorPassword = value.AsString();
      memoryChanged = true;
    }
  }
  if (memoryChanged) SaveStateReporting();

  Json answer = Ok();
  if (const Json* query = request.Find("query"); query != nullptr) answer.Add("state", StateDump());
  return answer;
}

}  // namespace kalvento::sim
