// StatusJson: the status file's JSON, and the status told in words.
//
// The JSON is one object (members in a fixed order, two-space indents):
//   version, pid, started, state, file, state_since, state_since_epoch, written,
//   written_epoch,
//   printer {port, device, status, status_bits [..], receipt, fiscalised,
//            firmware, last_command},
//   queue {folder, waiting, by_kind {"ABC_": n, ...}, oldest_age_seconds},
//   last_receipt {file, number, fiscal_number, total, answer, time},
//   last_error {text, time},
//   last_day_close {zet_id, closed_at, books ("agree"/"differ"), summary,
//                   note, attention (true until acknowledged)},
//   counters {receipts, errors, commands, retries}
// Texts that are not valid UTF-8 are written with U+FFFD in their place.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "StatusSnapshot.h"

namespace kalvento {

std::string StatusToJson(const StatusSnapshot& status);
// The snapshot of a status file's text; nullopt when it is not a JSON
// object. Members that are missing or of another type read as empty.
std::optional<StatusSnapshot> StatusFromJson(const std::string& text);

// The status for a person, one fact a line (state, printer, queue, last
// receipt, last error, counters); ages counted to `nowEpoch`.
std::string StatusForPerson(const StatusSnapshot& status, std::int64_t nowEpoch);
// The state in one line, as the tray shows it: "idle", "working on
// ABC_1.csv - 3 waiting", "waiting for paper - 1 waiting".
std::string StatusOneLine(const StatusSnapshot& status);

}  // namespace kalvento
