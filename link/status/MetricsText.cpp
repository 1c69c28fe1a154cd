/*
 * Renders one status snapshot as Prometheus text, without touching files or keeping anything
 * between calls. MetricsText walks the snapshot once from top to bottom; for each metric it has
 * Writer put down the HELP and TYPE lines and then the samples, and the finished text is taken out
 * at the end. LinkState and PrinterState first reduce the snapshot's wording to fixed label
 * values. Blocks whose figures may not be known yet are left out until they are.
 */
#include "MetricsText.h"

#include <initializer_list>
#include <utility>

namespace kalvento {
namespace {

// A label value with Prometheus's three escapes.
std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // Each input character is looked at once, so a backslash added here is not escaped again: a"b
    // becomes a\"b.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Appends to one string in call order, so the caller must write a family's header before its
// samples and finish that family before starting the next, as the text format expects.
class Writer {
 public:
  void Family(const char* name, const char* type, const char* help) {
    text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  // With value 2 and the labels command 48 and code 97, the line is the name, then
  // {command="48",code="97"} 2. Only label values are escaped; names, help texts and values go in
  // as given, so they must already be valid.
  void Sample(const std::string& name, const std::string& value,
              std::initializer_list<std::pair<const char*, std::string>> labels = {}) {
    text_ += name;
    if (labels.size() > 0) {
      text_ += "{";
      bool first = true;
      for (const auto& [label, labelValue] : labels) {
        if (!first) text_ += ",";
        first = false;
        text_ += std::string(label) + "=\"" + Escaped(labelValue) + "\"";
      }
      text_ += "}";
    }
    text_ += " " + value + "\n";
  }
  // Moves the text out, so this is the last call on a writer.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Number(long long value) { return std::to_string(value); }
std::string Flag(bool value) { return value ? "1" : "0"; }

// The link's state without the file it works on.
std::string LinkState(const StatusSnapshot& status) {
  if (status.state == link_state::kIdle) return "idle";
  // A prefix test, because LinkStatus appends the file name to this state. Dropping the name keeps
  // the label to a fixed set of values instead of a new series for each file.
  if (status.state.rfind(link_state::kWorkingOn, 0) == 0) return "working";
  if (status.state == link_state::kWaitingForPaper) return "waiting_for_paper";
  if (status.state == link_state::kPrinterLost) return "printer_lost";
  if (status.state == link_state::kStopping) return "stopping";
  // Waiting for the printer's port has no value of its own and also lands here.
  return "starting";
}

// The order matters: LinkStatus keeps the last status bytes through a fault, so testing them first
// would report a lost printer as up. The bytes are empty until a command has been answered, which
// gives "unknown".
std::string PrinterState(const StatusSnapshot& status) {
  if (status.state == link_state::kPrinterLost) return "lost";
  if (status.state == link_state::kWaitingForPaper) return "paper_out";
  if (status.printer.statusBytes.empty()) return "unknown";
  if (status.printer.fiscalised == "no") return "not_fiscalised";
  return "up";
}

}  // namespace

std::string MetricsText(const StatusSnapshot& status) {
  Writer out;
  out.Family("kalvento_link_up", "gauge", "Whether the link service runs (1) or has ended (0).");
  out.Sample("kalvento_link_up", Flag(!status.ended));
  out.Family("kalvento_link_info", "gauge", "The link's version; always 1.");
  out.Sample("kalvento_link_info", "1", {{"version", status.version}});
  out.Family("kalvento_link_start_time_seconds", "gauge", "When the link started, in seconds since 1970.");
  out.Sample("kalvento_link_start_time_seconds", Number(status.startedEpoch));

  out.Family("kalvento_link_state", "gauge", "The link's state: 1 for the state it is in, 0 for the others.");
  const std::string linkState = LinkState(status);
  // Every state gets a sample on each call, so the one just left drops to 0 instead of vanishing.
  // The spellings must match what LinkState returns; a value missing from this list would leave
  // all samples at 0.
  for (const char* state : {"starting", "idle", "working", "waiting_for_paper", "printer_lost", "stopping"}) {
    out.Sample("kalvento_link_state", Flag(linkState == state), {{"state", state}});
  }
  out.Family("kalvento_printer_state", "gauge",
             "The fiscal printer's state: 1 for the state it is in, 0 for the others.");
  const std::string printerState = PrinterState(status);
  for (const char* state : {"up", "lost", "paper_out", "not_fiscalised", "unknown"}) {
    out.Sample("kalvento_printer_state", Flag(printerState == state), {{"state", state}});
  }

  out.Family("kalvento_receipts_printed_total", "counter", "Receipts printed and answered .ok since the link started.");
  out.Sample("kalvento_receipts_printed_total", Number(status.counters.receipts));
  out.Family("kalvento_error_answers_total", "counter", "Requests answered .err since the link started, by kind.");
  // LinkStatus enters every kind with 0 at construction, so these series exist before the first
  // error.
  for (const auto& [kind, count] : status.counters.errorsByKind) {
    out.Sample("kalvento_error_answers_total", Number(count), {{"kind", kind}});
  }

  out.Family("kalvento_printer_commands_total", "counter", "Printer commands run since the link started.");
  // A command appears here once it has been run. The same map is walked again for each family
  // below, because one walk writing all of them would mix their samples.
  for (const auto& [command, counters] : status.commands) {
    out.Sample("kalvento_printer_commands_total", Number(counters.sent), {{"command", Number(command)}});
  }
  out.Family("kalvento_printer_retries_total", "counter",
             "Frames sent to the printer again since the link started, by command.");
  for (const auto& [command, counters] : status.commands) {
    out.Sample("kalvento_printer_retries_total", Number(counters.retries), {{"command", Number(command)}});
  }
  out.Family("kalvento_printer_refusals_total", "counter",
             "Frames the printer refused as damaged (0x15) since the link started, by command.");
  for (const auto& [command, counters] : status.commands) {
    out.Sample("kalvento_printer_refusals_total", Number(counters.refusals), {{"command", Number(command)}});
  }
  out.Family("kalvento_printer_failures_total", "counter",
             "Printer commands that ended with a result code since the link started, by command and code.");
  for (const auto& [command, counters] : status.commands) {
    // A command that has not failed adds no sample. LinkStatus leaves out failures of command 39,
    // so they do not show up here either.
    for (const auto& [code, count] : counters.failures) {
      out.Sample("kalvento_printer_failures_total", Number(count),
                 {{"command", Number(command)}, {"code", Number(code)}});
    }
  }

  out.Family("kalvento_inbound_files_waiting", "gauge", "Requests waiting in the inbound folder, by kind.");
  // Pairs the file prefixes that key the queue's tally with the kind names used for the error
  // answers above, so both metrics share their labels. The first pair spells out its type because
  // the list's element type is deduced from it.
  for (const auto& [prefix, kind] : {std::pair<const char*, const char*>{"ABC_", "receipt"},
                                     {"ART-", "article"},
                                     {"TXT_", "text"},
                                     {"CMD_", "command"}}) {
    // The tally holds no entry for a kind with nothing waiting; writing 0 for it keeps the series
    // going. With only two ABC_ files waiting, receipt gets 2 and the other three get 0.
    const auto found = status.queue.byKind.find(prefix);
    out.Sample("kalvento_inbound_files_waiting", Number(found == status.queue.byKind.end() ? 0 : found->second),
               {{"kind", kind}});
  }
  out.Family("kalvento_inbound_oldest_file_age_seconds", "gauge",
             "Age of the oldest request waiting in the inbound folder; 0 when none waits.");
  out.Sample("kalvento_inbound_oldest_file_age_seconds",
             Number(status.queue.waiting > 0 ? status.queue.oldestAgeSeconds : 0));

  // Left out until a receipt has been answered .ok since the start; a 0 would read as a receipt
  // printed in 1970.
  if (status.lastPrintedEpoch > 0) {
    out.Family("kalvento_last_receipt_timestamp_seconds", "gauge",
               "When the last receipt was printed and answered .ok, in seconds since 1970.");
    out.Sample("kalvento_last_receipt_timestamp_seconds", Number(status.lastPrintedEpoch));
  }
  // An empty id means no day close has been reported yet, so none of the three families is
  // written.
  if (!status.lastDayClose.zetId.empty()) {
    const StatusSnapshot::DayClose& close = status.lastDayClose;
    out.Family("kalvento_last_day_close_books", "gauge",
               "Whether the printer's and the database's figures of the day closed last agree: 1 for the outcome.");
    for (const char* outcome : {"agree", "differ"}) {
      out.Sample("kalvento_last_day_close_books", Flag(close.books == outcome), {{"outcome", outcome}});
    }
    out.Family("kalvento_last_day_close_attention", "gauge",
               "1 while a difference of the last day close waits for an operator.");
    out.Sample("kalvento_last_day_close_attention", Flag(close.attention));
    out.Family("kalvento_last_day_close_info", "gauge",
               "The day closed last and when, by the printer's clock; always 1.");
    out.Sample("kalvento_last_day_close_info", "1", {{"day", close.zetId}, {"closed_at", close.closedAt}});
  }
  if (status.day.known) {
    // Gauges, not counters: a successful day close sets both the receipts and the sum back to
    // zero.
    out.Family("kalvento_day_receipts", "gauge", "Receipts of the open fiscal day.");
    out.Sample("kalvento_day_receipts", Number(status.day.receipts));
    out.Family("kalvento_day_sales", "gauge", "Sum of the open fiscal day's receipts, in the shop's currency.");
    out.Sample("kalvento_day_sales", status.day.total.FormatShortest());
  }
  return out.Take();
}

}  // namespace kalvento
