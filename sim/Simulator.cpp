/*
 * Keeps one simulated printer's memory on disk and turns control requests into changes to that
 * memory, to the printer and to its line. The constructor loads the saved state first, then builds
 * journal, printer and link on top of it and hands the link a callback that writes the state file.
 * A control line is parsed, checked member by member, applied in a second pass and answered with
 * one JSON object. Requests edit state_ directly, so it is shared between the control channel and
 * the printer. File errors throw from the constructor and SaveState(), but go to stderr when a
 * save follows a command or a request.
 */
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

// Reads errno when called, so call it straight after the failing system call, before anything else
// can overwrite the value.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

Json Ok() {
  Json j;
  j["ok"] = true;
  return j;
}

Json Failure(const std::string& error) {
  Json j;
  j["ok"] = false;
  j["error"] = error;
  return j;
}

// Whole number in [low, high]; throws JsonError with the member's name.
std::int64_t Ranged(const Json& value, const std::string& key, std::int64_t low, std::int64_t high) {
  // The type test comes first, so WholeNumber() sees integers only; 2.0 or "2" is refused like a
  // value out of range.
  if (!value.is_number_integer() || WholeNumber(value) < low || WholeNumber(value) > high)
    throw JsonError(key + ": a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " expected");
  return WholeNumber(value);
}

// Gives back a reference into `value`, not a copy, so the result lives only as long as the request
// does. A value that is no string skips the comparison and gets the same error as an unknown word,
// for instance: power: one of "off", "on" expected.
const std::string& Choice(const Json& value, const std::string& key, std::initializer_list<const char*> allowed) {
  if (value.is_string())
    for (const char* option : allowed)
      if (value.get_ref<const std::string&>() == option) return value.get_ref<const std::string&>();
  std::string list;
  for (const char* option : allowed) list += (list.empty() ? "" : ", ") + std::string("\"") + option + "\"";
  throw JsonError(key + ": one of " + list + " expected");
}

// Only a JSON boolean passes; 1 and "true" are refused, so the get<bool>() calls in Control()'s
// second pass cannot meet another type.
bool Flag(const Json& value, const std::string& key) {
  if (!value.is_boolean()) throw JsonError(key + ": true or false expected");
  return value.get<bool>();
}

}  // namespace

// Only a missing file counts as a printer without saved memory. Other open errors and text that
// does not parse into a state throw, so the caller cannot mistake a damaged memory for a new one
// and later write over it.
std::optional<PrinterState> LoadStateFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    throw StateFileError(SystemError("cannot read state file", path));
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    return StateFromJson(ParseJson(text.str()));
  } catch (const JsonError& e) {
    throw StateFileError("state file " + path + " is damaged: " + e.what());
  }
}

// The temporary file sits beside the target, which keeps the rename within one directory, where it
// replaces the old file in one step. The text is complete before the file is opened, so an error
// while building it touches nothing on disk.
void SaveStateFile(const std::string& path, const PrinterState& state) {
  const std::string temporary = path + ".tmp";
  const std::string text = DumpJson(StateToJson(state)) + "\n";
  // O_TRUNC clears what an earlier, interrupted save may have left under the temporary name;
  // without it a shorter text would keep the old tail.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw StateFileError(SystemError("cannot write state file", temporary));
  std::size_t done = 0;
  // write() may take only part of the text: if it takes 600 of 1000 bytes, done becomes 600 and
  // the next call offers the remaining 400. A signal before any byte was written (EINTR) just
  // repeats the call.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built before close(), which could change errno.
      const std::string error = SystemError("cannot write state file", temporary);
      ::close(fd);
      throw StateFileError(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // close() can report a write error that came late. Throwing here skips the rename, so the old
  // state file stays in place.
  if (::close(fd) != 0) throw StateFileError(SystemError("cannot write state file", temporary));
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    throw StateFileError(SystemError("cannot replace state file", path));
}

// The order matters: the state is loaded before the printer is built on it, and the printer and
// the journal exist before the link that is given both. The members are declared in the same
// order, so the link is destroyed first. The callback holds `this`, which is sound because the
// class cannot be copied.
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

// Used where no caller could handle the exception: in the link's callback and at the end of
// Control(). A request's answer therefore does not tell whether its save succeeded.
void Simulator::SaveStateReporting() {
  try {
    SaveState();
  } catch (const StateFileError& e) {
    // The printer keeps working from memory, as a real one with a failing
    // battery would; the technician sees why on stderr.
    std::fprintf(stderr, "fp550-sim: %s\n", e.what());
  }
}

// Starts from the JSON form of the state file and adds the members faults, timing, line and clock
// beside the state's own. Those four are put together for the answer only; SaveStateFile() does
// not write them.
Json Simulator::StateDump() const {
  Json dump = StateToJson(state_);
  Json faults;
  const LinkFaults& f = link_->Faults();
  faults["power_off"] = f.powerOff;
  faults["refuse_next"] = f.refuseNext;
  faults["garbage_next"] = f.garbageNext;
  faults["corrupt_next"] = f.corruptNext;
  faults["reply_delay_ms"] = static_cast<std::int64_t>(f.replyDelay.count());
  faults["power_off_after"] = f.powerOffAfter;
  Json rules = Json::array();
  for (const RefusalRule& rule : printer_->RefusalRules()) {
    Json r;
    r["command"] = rule.command;
    r["occurrence"] = rule.occurrence;
    // Rules hold their prefix in CP1250, while JSON text is UTF-8; this undoes the conversion
    // Control() makes when it adds the rule.
    r["data_prefix"] = Cp1250ToUtf8(rule.dataPrefix);
    r["seen"] = rule.seen;
    rules.push_back(std::move(r));
  }
  faults["refuse_command"] = std::move(rules);
  dump["faults"] = std::move(faults);
  Json timing;
  timing["pace"] = link_->Timing().pace;
  timing["print_ms"] = static_cast<std::int64_t>(link_->Timing().printPerLine.count());
  dump["timing"] = std::move(timing);
  const LineCounters& counted = link_->Counters();
  Json line;
  line["bytes_in"] = static_cast<std::int64_t>(counted.bytesIn);
  line["bytes_out"] = static_cast<std::int64_t>(counted.bytesOut);
  line["busy_bytes_out"] = static_cast<std::int64_t>(counted.busyBytesOut);
  line["printing_ms"] = static_cast<std::int64_t>(counted.printing.count());
  dump["line"] = std::move(line);
  dump["clock"] = printer_->ClockText();
  return dump;
}

// Durations are cut to whole microseconds, not rounded: 1999 ns is given as 1.
Json Simulator::GapsDump() const {
  Json pairs = Json::array();
  for (const LineGaps::Pair& pair : link_->Gaps().Pairs()) {
    Json entry;
    entry["after"] = pair.after;
    entry["before"] = pair.before;
    entry["count"] = static_cast<std::int64_t>(pair.count);
    entry["host_us"] =
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(pair.host).count());
    entry["late_us"] =
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(pair.late).count());
    pairs.push_back(std::move(entry));
  }
  return pairs;
}

// Text that does not parse gets a failure answer too, so a client's line is answered even when it
// is not JSON.
std::string Simulator::ControlLine(const std::string& line) {
  Json answer;
  try {
    answer = Control(ParseJson(line));
  } catch (const JsonError& e) {
    answer = Failure(e.what());
  }
  return DumpJson(answer);
}

Json Simulator::Control(const Json& request) {
  if (!request.is_object()) return Failure("a JSON object expected");
  constexpr std::int64_t kMaxCount = 1'000'000;
  constexpr std::int64_t kMaxDelayMs = 600'000;
  // Everything is checked before anything is applied, so a request with one
  // bad member changes nothing.
  try {
    // The first pass only checks. With {"paper":"out","refuse_next":-1} the negative count fails
    // here, so the paper stays as it was. A new member needs a branch in both passes: without one
    // here it is refused as unknown, without one below it is accepted and does nothing.
    for (const auto& [key, value] : request.items()) {
      // Choice(), Flag() and Ranged() are called for their exceptions alone; their results are
      // dropped and the second pass reads the values again.
      if (key == "query") Choice(value, key, {"state", "gaps"});
      else if (key == "paper") Choice(value, key, {"out", "journal_out", "in"});
      else if (key == "display") Choice(value, key, {"unplugged", "plugged"});
      else if (key == "power") Choice(value, key, {"off", "on"});
      else if (key == "fiscalised" || key == "clock_set" || key == "pace" || key == "clear_faults" ||
               key == "gap_from_now")
        Flag(value, key);
      else if (key == "clock_offset") Ranged(value, key, -100LL * 365 * 86400, 100LL * 365 * 86400);
      else if (key == "refuse_next" || key == "garbage_next" || key == "corrupt_next") Ranged(value, key, 0, kMaxCount);
      else if (key == "reply_delay_ms" || key == "print_ms") Ranged(value, key, 0, kMaxDelayMs);
      else if (key == "refuse_command") Ranged(value, key, 32, 127);
      else if (key == "power_off_after") Ranged(value, key, 0, 127);
      else if (key == "z_report_by_hand") Flag(value, key);
      else if (key == "receipt_by_hand") Ranged(value, key, 1, 990'000'000);
      else if (key == "occurrence") Ranged(value, key, 1, kMaxCount);
      else if (key == "data_prefix") {
        if (!value.is_string()) throw JsonError(key + ": a text expected");
      } else if (key == "firmware" || key == "operator_password") {
        if (!value.is_string() || value.get_ref<const std::string&>().empty())
          throw JsonError(key + ": a non-empty text expected");
      } else {
        throw JsonError("unknown member \"" + key + "\"");
      }
    }
    // The second pass reads these two only while handling refuse_command, so on their own they
    // would be accepted without effect.
    if ((request.contains("occurrence") || request.contains("data_prefix")) && !request.contains("refuse_command"))
      throw JsonError("occurrence and data_prefix belong to refuse_command");
  } catch (const JsonError& e) {
    return Failure(e.what());
  }

  // Set by the members that alter what the state file must keep. Paper, display, line faults and
  // timing leave it false and cause no save.
  bool memoryChanged = false;
  LinkFaults& faults = link_->Faults();
  for (const auto& [key, value] : request.items()) {
    // A false value fails this test, matches no later branch and so does nothing; clear_faults and
    // z_report_by_hand work the same way.
    if (key == "gap_from_now" && value.get<bool>()) {
      link_->GapFromNow(std::chrono::steady_clock::now());
    } else if (key == "clear_faults" && value.get<bool>()) {
      // `faults` is a reference, so this resets the link's own faults in place. Pace and print_ms
      // belong to the link's timing and keep their values.
      faults = LinkFaults{};
      state_.conditions = Conditions{};
      printer_->ClearRefusalRules();
    } else if (key == "paper") {
      // One word sets both flags, so at most one is true: "journal_out" clears paperOut, and "in"
      // clears both.
      state_.conditions.paperOut = value == "out";
      state_.conditions.journalOut = value == "journal_out";
    } else if (key == "display") {
      state_.conditions.displayUnplugged = value == "unplugged";
    } else if (key == "power") {
      if (value == "off") link_->PowerOff();
      else link_->PowerOn();
    } else if (key == "fiscalised") {
      state_.fiscalised = value.get<bool>();
      memoryChanged = true;
    } else if (key == "clock_set") {
      state_.clockSet = value.get<bool>();
      memoryChanged = true;
    } else if (key == "clock_offset") {
      state_.clockOffsetSeconds = WholeNumber(value);
      memoryChanged = true;
    } else if (key == "refuse_next") {
      faults.refuseNext = static_cast<int>(WholeNumber(value));
    } else if (key == "garbage_next") {
      faults.garbageNext = static_cast<int>(WholeNumber(value));
    } else if (key == "corrupt_next") {
      faults.corruptNext = static_cast<int>(WholeNumber(value));
    } else if (key == "reply_delay_ms") {
      faults.replyDelay = std::chrono::milliseconds(WholeNumber(value));
    } else if (key == "z_report_by_hand" && value.get<bool>()) {
      if (!printer_->ZReportByHand()) return Failure("z_report_by_hand: a receipt is open");
      memoryChanged = true;
    } else if (key == "receipt_by_hand") {
      if (!printer_->ReceiptByHand(WholeNumber(value))) return Failure("receipt_by_hand: a receipt is open");
      memoryChanged = true;
    } else if (key == "power_off_after") {
      faults.powerOffAfter = static_cast<int>(WholeNumber(value));
    } else if (key == "print_ms") {
      link_->Timing().printPerLine = std::chrono::milliseconds(WholeNumber(value));
    } else if (key == "pace") {
      link_->Timing().pace = value.get<bool>();
    } else if (key == "refuse_command") {
      RefusalRule rule;
      rule.command = static_cast<int>(WholeNumber(value));
      // The limits of the first pass, at most 1,000,000 here, make the cast to int lossless.
      // Without the member the rule gets occurrence 1. An object holds refuse_command once, so
      // several rules take several requests.
      rule.occurrence = static_cast<int>(request.contains("occurrence") ? WholeNumber(request.at("occurrence")) : 1);
      rule.dataPrefix = Utf8ToCp1250(request.value("data_prefix", std::string()));
      printer_->AddRefusalRule(std::move(rule));
    } else if (key == "firmware") {
      state_.firmware = value.get<std::string>();
      memoryChanged = true;
    } else if (key == "operator_password") {
      state_.operatorPassword = value.get<std::string>();
      memoryChanged = true;
    }
  }
  // One save after the loop covers all members, so a request that changes three values writes the
  // file once.
  if (memoryChanged) SaveStateReporting();

  Json answer = Ok();
  // The query is answered last and shows the request's own changes:
  // {"refuse_next":2,"query":"state"} reports refuse_next as 2.
  if (request.contains("query")) {
    if (request.at("query") == "gaps") answer["gaps"] = GapsDump();
    else answer["state"] = StateDump();
  }
  return answer;
}

}  // namespace kalvento::sim
