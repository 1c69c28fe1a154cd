// TFormZets: the fiscal day records (table zets).
//
// Every archived sale and payment row belongs to a day, and every day has one
// zets row. A day is open while its dtm_tran is null; the link keeps at most
// one open day and opens a new one only when it finds none.
// Main thread only; the connection must outlive the object.
#pragma once

#include <string>

#include "P00_connection.h"

namespace kalvento {

class TFormZets {
 public:
  // terminalNo: TerminalNo of LINK.INI, written into trm_id of a new day.
  TFormZets(TFormConnection& connection, std::string terminalNo);

  // The number of the open day ("000042"). When no day is open, a new day
  // row is inserted first: its number is the largest day number so far plus
  // one ("000001" for the first day), with at least six digits; trm_id is the
  // terminal number, every other column null. When several rows are open
  // (edited by hand) the first one the database returns is taken.
  // Throws LinkError when a statement fails.
  std::string GetOpenZetId();

 private:
  TFormConnection& connection_;
  std::string terminalNo_;
};

// The whole number a day number stands for: its leading digits, leading zeros
// ignored ("000041" → 41, "12ab" → 12); no leading digit counts as 0.
// Throws LinkError when the digits do not fit a 64-bit number.
long long ZetNumber(const std::string& zetId);

// A day number as stored: at least six digits with leading zeros (42 →
// "000042", 1234567 → "1234567").
std::string FormatZetId(long long number);

}  // namespace kalvento
