/*
 * Turns a StatusSnapshot into JSON text and back, and words it for people as a report or a single
 * line. StatusToJson and StatusFromJson are tied together only by the member names spelled out in
 * both: a name changed on one side still compiles, but reads back as empty or 0. The reader goes
 * through small helpers that check a member's type before taking it, so odd input costs single
 * fields, not the whole status. StatusForPerson and StatusOneLine need only a snapshot, whether
 * filled in this process or parsed from text.
 */
#include "StatusJson.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kalvento {
namespace {

using Json = nlohmann::ordered_json;

// The type is checked first because get<std::string>() throws on a value that is not a string; a
// "version" of 5 gives "".
std::string Text(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only JSON integers count: 3 gives 3, while 3.0 and "3" give 0.
std::int64_t Number(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

// Falls back to an empty object, not null, so callers can go on using find and Text on the result
// without a check of their own.
Json Member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_object() ? *found : Json::object();
}

// The division drops the remainder, and each unit starts at two so that it never reads "1 min" or
// "1 h": 119 gives "119 s", 120 "2 min", 7199 "119 min", 7200 "2 h".
std::string Age(std::int64_t seconds) {
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 7200) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds / 3600) + " h";
}

std::string OrUnknown(const std::string& text) { return text.empty() ? "?" : text; }

// A text of several lines on one.
std::string Flat(std::string text) {
  // Replaced one for one, so "\r\n" leaves two spaces.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// The replace handler passed to dump matters: with the default one, a single byte of invalid UTF-8
// would throw and no status would be produced.
std::string StatusToJson(const StatusSnapshot& status) {
  // A braced list becomes a JSON object only while each of its elements is a pair that starts with
  // a string; otherwise the library makes it an array. The ordered type keeps members in the order
  // they are listed.
  Json printer = {{"port", status.printer.port},          {"device", status.printer.device},
                  {"status", status.printer.statusBytes}, {"status_bits", status.printer.statusBits},
                  {"receipt", status.printer.receipt},    {"fiscalised", status.printer.fiscalised},
                  {"firmware", status.printer.firmware},  {"last_command", status.printer.lastCommand}};
  // Made an object at the start, since a default Json is null and an empty queue would then be
  // written as null instead of {}.
  Json byKind = Json::object();
  for (const auto& [kind, count] : status.queue.byKind) byKind[kind] = count;
  const Json json = {
      {"version", status.version},
      {"pid", status.pid},
      {"started", status.started},
      {"state", status.state},
      {"file", status.file},
      {"state_since", status.stateSince},
      {"state_since_epoch", status.stateSinceEpoch},
      {"written", status.written},
      {"written_epoch", status.writtenEpoch},
      {"printer", printer},
      {"queue",
       {{"folder", status.queue.folder},
        {"waiting", status.queue.waiting},
        {"by_kind", byKind},
        {"oldest_age_seconds", status.queue.oldestAgeSeconds}}},
      {"last_receipt",
       {{"file", status.lastReceipt.file},
        {"number", status.lastReceipt.number},
        {"fiscal_number", status.lastReceipt.fiscalNumber},
        {"total", status.lastReceipt.total},
        {"answer", status.lastReceipt.answer},
        {"time", status.lastReceipt.time}}},
      {"last_error", {{"text", status.lastError.text}, {"time", status.lastError.time}}},
      {"last_day_close",
       {{"zet_id", status.lastDayClose.zetId},
        {"closed_at", status.lastDayClose.closedAt},
        {"books", status.lastDayClose.books},
        {"summary", status.lastDayClose.summary},
        {"note", status.lastDayClose.note},
        {"attention", status.lastDayClose.attention}}},
      {"counters",
       {{"receipts", status.counters.receipts},
        {"errors", status.counters.errors},
        {"commands", status.counters.commands},
        {"retries", status.counters.retries}}},
  };
  // A printer reply or an answer may carry bytes of another code page.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<StatusSnapshot> StatusFromJson(const std::string& text) {
  // With exceptions turned off, malformed or empty text comes back as a discarded value, which the
  // next line turns into nullopt along with valid JSON such as [] or 7.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  StatusSnapshot status;
  status.version = Text(json, "version");
  status.pid = Number(json, "pid");
  status.started = Text(json, "started");
  status.state = Text(json, "state");
  status.file = Text(json, "file");
  status.stateSince = Text(json, "state_since");
  status.stateSinceEpoch = Number(json, "state_since_epoch");
  status.written = Text(json, "written");
  status.writtenEpoch = Number(json, "written_epoch");

  const Json printer = Member(json, "printer");
  status.printer.port = Text(printer, "port");
  status.printer.device = Text(printer, "device");
  status.printer.statusBytes = Text(printer, "status");
  if (const auto bits = printer.find("status_bits"); bits != printer.end() && bits->is_array()) {
    for (const Json& bit : *bits) {
      // Elements that are not strings are skipped and the rest kept: ["a", 3, "b"] gives two bits.
      if (bit.is_string()) status.printer.statusBits.push_back(bit.get<std::string>());
    }
  }
  status.printer.receipt = Text(printer, "receipt");
  status.printer.fiscalised = Text(printer, "fiscalised");
  status.printer.firmware = Text(printer, "firmware");
  status.printer.lastCommand = Text(printer, "last_command");

  const Json queue = Member(json, "queue");
  status.queue.folder = Text(queue, "folder");
  status.queue.waiting = static_cast<int>(Number(queue, "waiting"));
  // Held in a named variable because items() only refers to its object; called on Member's
  // temporary, the loop could run over a destroyed value.
  const Json byKind = Member(queue, "by_kind");
  for (const auto& [kind, count] : byKind.items()) {
    if (count.is_number_integer()) status.queue.byKind[kind] = count.get<int>();
  }
  status.queue.oldestAgeSeconds = Number(queue, "oldest_age_seconds");

  const Json receipt = Member(json, "last_receipt");
  // Filled by position, so the order must follow the fields of Receipt; two texts swapped would
  // still compile. The closing 0 is the epoch, which the JSON does not carry.
  status.lastReceipt = {Text(receipt, "file"),
                        Text(receipt, "number"),
                        Text(receipt, "fiscal_number"),
                        Text(receipt, "total"),
                        Text(receipt, "answer"),
                        Text(receipt, "time"),
                        0};
  const Json error = Member(json, "last_error");
  status.lastError = {Text(error, "text"), Text(error, "time")};
  const Json day = Member(json, "last_day_close");
  status.lastDayClose.zetId = Text(day, "zet_id");
  status.lastDayClose.closedAt = Text(day, "closed_at");
  status.lastDayClose.books = Text(day, "books");
  status.lastDayClose.summary = Text(day, "summary");
  status.lastDayClose.note = Text(day, "note");
  if (const auto attention = day.find("attention"); attention != day.end() && attention->is_boolean()) {
    status.lastDayClose.attention = attention->get<bool>();
  }
  const Json counters = Member(json, "counters");
  // By position as well; the {} is errorsByKind, which is not in the JSON and so is empty after
  // reading.
  status.counters = {Number(counters, "receipts"),
                     Number(counters, "errors"),
                     Number(counters, "commands"),
                     Number(counters, "retries"),
                     {}};
  return status;
}

std::string StatusForPerson(const StatusSnapshot& status, std::int64_t nowEpoch) {
  std::string text;
  // Each label is padded to 14 characters so that the values line up; a new line should keep that
  // width.
  text += "State:        " + status.state;
  // "working on FILE" names it already; paper and a lost printer hold it up.
  if (!status.file.empty() && !status.state.starts_with(link_state::kWorkingOn)) {
    text += ", " + status.file + " under way";
  }
  if (!status.stateSince.empty()) {
    text += " (since " + status.stateSince;
    // An epoch of 0 means unknown and gets no age. The max covers a clock set back: with now 1000
    // and since 1300 it shows "0 s", not "-300 s".
    if (status.stateSinceEpoch > 0) text += ", " + Age(std::max<std::int64_t>(0, nowEpoch - status.stateSinceEpoch));
    text += ")";
  }
  text += "\n";
  text += "Link:         version " + OrUnknown(status.version) + ", pid " + std::to_string(status.pid) + ", started " +
          OrUnknown(status.started) + "\n";

  const StatusSnapshot::Printer& printer = status.printer;
  text += "Printer:      " + OrUnknown(printer.port) + " (" + OrUnknown(printer.device) + "), firmware " +
          OrUnknown(printer.firmware) + ", fiscalised " + OrUnknown(printer.fiscalised) + ", receipt " +
          OrUnknown(printer.receipt) + "\n";
  text += "Last status:  " + OrUnknown(printer.statusBytes);
  for (const std::string& bit : printer.statusBits) text += " " + bit;
  if (!printer.lastCommand.empty()) text += " (at " + printer.lastCommand + ")";
  text += "\n";

  const StatusSnapshot::Queue& queue = status.queue;
  text += "Waiting:      " + std::to_string(queue.waiting);
  if (queue.waiting > 0) {
    text += " (";
    bool first = true;
    // The map yields kinds in key order. Three files, two ABC_ and one TXT_, the oldest 200 s,
    // read "3 (ABC_ 2, TXT_ 1), oldest 3 min".
    for (const auto& [kind, count] : queue.byKind) {
      text += (first ? "" : ", ") + kind + " " + std::to_string(count);
      first = false;
    }
    // Printed as the snapshot holds it; nowEpoch is not applied here.
    text += "), oldest " + Age(queue.oldestAgeSeconds);
  }
  text += " in " + OrUnknown(queue.folder) + "\n";

  const StatusSnapshot::Receipt& receipt = status.lastReceipt;
  // The file name alone decides whether there was a receipt.
  if (receipt.file.empty()) {
    text += "Last receipt: none\n";
  } else {
    text += "Last receipt: " + receipt.file + " at " + receipt.time + ", number " + OrUnknown(receipt.number) +
            " (fiscal " + OrUnknown(receipt.fiscalNumber) + "), total " + OrUnknown(receipt.total) + ", answer " +
            receipt.answer + "\n";
  }
  if (status.lastError.text.empty()) {
    text += "Last error:   none\n";
  } else {
    // Flattened because a failure's text keeps its line breaks, which would split this one-line
    // entry.
    text += "Last error:   " + status.lastError.time + " " + Flat(status.lastError.text) + "\n";
  }
  const StatusSnapshot::DayClose& day = status.lastDayClose;
  if (day.zetId.empty()) {
    text += "Day close:    none since the database was made\n";
  } else {
    text += "Day close:    " + day.summary + " (at " + OrUnknown(day.closedAt) + ")";
    if (day.attention) text += " - ATTENTION, not acknowledged";
    text += "\n";
    // The indent equals the label width, so the note stands under the summary.
    if (!day.note.empty()) text += "              " + Flat(day.note) + "\n";
  }
  const StatusSnapshot::Counters& counters = status.counters;
  text += "Since start:  " + std::to_string(counters.receipts) + " receipts, " + std::to_string(counters.errors) +
          " errors, " + std::to_string(counters.commands) + " commands, " + std::to_string(counters.retries) +
          " retries\n";
  return text;
}

std::string StatusOneLine(const StatusSnapshot& status) {
  // Parts are added only when they apply: idle with 2 waiting and an open difference gives "idle -
  // 2 waiting - attention: " and the day's summary.
  std::string line = status.state;
  if (status.queue.waiting > 0) line += " - " + std::to_string(status.queue.waiting) + " waiting";
  if (status.lastDayClose.attention) line += " - attention: " + status.lastDayClose.summary;
  return line;
}

}  // namespace kalvento
