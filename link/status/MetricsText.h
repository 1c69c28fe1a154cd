// MetricsText: the link's status as metrics in Prometheus's text format, for
// a chain that scrapes every till (node_exporter's textfile collector reads
// the file MetricsFile writes).
//
//   kalvento_link_up, kalvento_link_info{version}, kalvento_link_start_time_seconds,
//   kalvento_link_state{state}               which state the link is in (one is 1)
//   kalvento_printer_state{state}            up, lost, paper_out, not_fiscalised,
//                                            unknown (before its first answer); one is 1
//   kalvento_receipts_printed_total          receipts answered ".ok"
//   kalvento_error_answers_total{kind}       ".err" answers by request kind
//   kalvento_printer_commands_total{command}
//   kalvento_printer_retries_total{command}  frames sent again
//   kalvento_printer_refusals_total{command} frames the printer refused (0x15)
//   kalvento_printer_failures_total{command,code} commands that ended with a result code
//   kalvento_inbound_files_waiting{kind}, kalvento_inbound_oldest_file_age_seconds
//   kalvento_last_receipt_timestamp_seconds  (left out before the first receipt)
//   kalvento_day_receipts, kalvento_day_sales (left out until the day is known)
//   kalvento_last_day_close_books{outcome}   agree / differ (one is 1), with
//   kalvento_last_day_close_attention and kalvento_last_day_close_info{day,closed_at}
//                                            (left out before the first close)
//
// Counters count since the link started (a restart begins them at 0 again,
// which Prometheus's rate() expects). Pure function; thread-safe.
#pragma once

#include <string>

#include "StatusSnapshot.h"

namespace kalvento {

std::string MetricsText(const StatusSnapshot& status);

}  // namespace kalvento
