/*
 * Stores, lists and removes owed answers as rows of one table, with the flag kept as "D" for ok
 * and "N" for not ok; on reading, whatever is not "D" counts as not ok.
 */
#include "OwedAnswers.h"

#include "Utf8Text.h"

namespace kalvento {

void RecordOwedAnswer(TFormConnection& connection, const OwedAnswer& answer) {
  SqlQuery(connection)
      .Exec("insert into owed_answers (file_name, ind_ok, answer_text) values (?, ?, ?)",
            {answer.file, answer.ok ? "D" : "N", std::string(Utf8Slice(answer.text, 0, kOwedAnswerLength))});
}

std::vector<OwedAnswer> ReadOwedAnswers(TFormConnection& connection) {
  std::vector<OwedAnswer> answers;
  for (const SqlRow& row : SqlQuery(connection).SelectAll("select file_name, ind_ok, answer_text from owed_answers")) {
    answers.push_back(OwedAnswer{row.Text(0), row.Text(1) == "D", row.Text(2)});
  }
  return answers;
}

void ClearOwedAnswer(TFormConnection& connection, const std::string& file) {
  // Matches by name alone, so several rows recorded for one file go together.
  SqlQuery(connection).Exec("delete from owed_answers where file_name = ?", {file});
}

}  // namespace kalvento
