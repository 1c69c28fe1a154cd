// OwedAnswers: the answers the link owes to receipt files (table
// owed_answers).
//
// A receipt file that reached curr_abc is answered only after the database
// has let go of it: the transaction that takes its lines out of curr_abc
// (the archive of its receipt, or giving it up) records the answer here in
// the same commit, the answer file is written, and then the row goes. A stop
// at any instant therefore leaves either the lines in curr_abc (the next
// start finishes the receipt and answers it) or the owed answer (the next
// start writes it) — never both, never neither. A stop between writing the
// answer and removing its row makes the next start write the same answer
// once more: same name, same content. A printed receipt's ".ok" needs no
// row: it is written inside the transaction that lets go of the lines,
// after its last statement and before its commit, so a stop in between
// leaves the lines (marked "S"), which the next start archives and answers
// the same again (see Bon::Archive).
//
// Every function runs on the given connection (inside the caller's
// Transaction when one is open) and throws LinkError with the database's
// text. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "P00_connection.h"

namespace kalvento {

struct OwedAnswer {
  std::string file;  // the receipt file's name (".mlx"), without folder
  bool ok = false;   // ".ok" or ".err"
  std::string text;  // the answer's one line
};

// Longest answer text kept (characters); a longer text is cut there.
inline constexpr std::size_t kOwedAnswerLength = 2000;

void RecordOwedAnswer(TFormConnection& connection, const OwedAnswer& answer);
// Every owed answer, in no particular order.
std::vector<OwedAnswer> ReadOwedAnswers(TFormConnection& connection);
// Removes the owed answers of `file`.
void ClearOwedAnswer(TFormConnection& connection, const std::string& file);

}  // namespace kalvento
