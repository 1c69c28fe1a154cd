// DayBook: what the status page shows of the books, read from the database:
// the open day's receipts and total, its last ten receipts, its receipts per
// hour, and the last day closes with the outcome of their checks.
//
// Read by the shell between passes only (the pass's own transactions are
// never crossed); throws LinkError with the database's text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Currency.h"

namespace kalvento {

class TFormConnection;

struct DayBook {
  struct Receipt {
    std::string time;  // "yyyy-mm-dd hh:nn:ss"
    std::string bonId;
    std::string fiscalNo;  // empty when the printer's number is not known
    Currency total;
  };
  struct Close {
    std::string zetId;
    std::string time;
    long long receipts = 0;
    Currency total;           // the printer's
    int checks = 0;           // checks of its books made at the close
    int failed = 0;           // of them, the ones that did not agree
    std::string differences;  // what differed, in the link's words
  };
  bool known = false;
  long long receipts = 0;
  Currency total;
  std::vector<Receipt> last;  // newest first, at most ten
  std::array<int, 24> perHour{};
  std::vector<Close> closes;  // newest first, at most five
};

DayBook ReadDayBook(TFormConnection& connection);

}  // namespace kalvento
