#include "P32_zets.h"

#include <cstdio>
#include <limits>

namespace kalvento {

long long ZetNumber(const std::string& zetId) {
  long long number = 0;
  for (const char c : zetId) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    if (number > (std::numeric_limits<long long>::max() - digit) / 10) {
      throw LinkError("Broj dana \"" + zetId + "\" je prevelik");
    }
    number = number * 10 + digit;
  }
  return number;
}

std::string FormatZetId(long long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06lld", number);
  return text;
}

TFormZets::TFormZets(TFormConnection& connection, std::string terminalNo)
    : connection_(connection), terminalNo_(std::move(terminalNo)) {}

std::string TFormZets::GetOpenZetId() {
  SqlQuery query(connection_);
  if (auto open = query.SelectFirst("select zet_id from zets where dtm_tran is null")) {
    return open->Text(0);
  }
  // The largest number by value, not by text: "1000000" sorts before
  // "999999" as text, and taking the text maximum there would hand out a day
  // number a second time. The table grows by one row a day, so reading it
  // whole costs nothing.
  long long largest = 0;
  query.Open("select zet_id from zets");
  while (query.Next()) {
    const long long number = ZetNumber(query.Row().Text(0));
    if (number > largest) largest = number;
  }
  if (largest == std::numeric_limits<long long>::max()) {
    throw LinkError("Broj dana je dostigao najveću vrednost");
  }
  const std::string zetId = FormatZetId(largest + 1);
  query.Exec("insert into zets (zet_id, trm_id) values (?, ?)", {zetId, terminalNo_});
  return zetId;
}

}  // namespace kalvento
