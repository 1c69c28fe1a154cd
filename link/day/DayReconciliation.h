// DayReconciliation: the printer's books of a fiscal day held against the
// database's, at every close and on demand (Brovinta --reconcile).
//
// The checks of one day (zet_id):
//   UKUPNO       the Z report's total (fp_iznos) against the sum of the day's
//                receipt totals (payments.iznos: a cancelled receipt's is 0);
//   PDV0..PDV8   each tax group's Z total (fp_vat0..8) against the sum of the
//                group's standing sale lines (sales.iznos, ind_storno "N");
//   FISKALNI_BR  the fiscal receipt numbers the printer gave the day's
//                receipts (fiscal_receipts, recorded from each close's reply)
//                for gaps — a fiscal receipt the database does not hold:
//                printed by hand, by another program, or lost — counted from
//                the last number recorded before the day, and for repeats;
//   Z_BROJ       the Z report's number against the previous closed days':
//                a gap is a Z report made outside the link.
// A printer's figure that is not known (a Z report whose reply never came,
// or the open day, which has no Z report yet) is "?"; for a closed day that
// is a difference, for the open day only the database's side is shown.
//
// RecordBooks keeps the outcome with the day: one zet_checks row per check
// (the printer's figure, the database's, the difference, ok) and recon_ok
// ("D"/"N") and recon_note on the day row. BooksFileText is the small file
// written beside the exports ("RZ" + TerminalNo + "_" + zet_id + ".txt").
//
// Failures are LinkError with the database's text. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "P00_connection.h"

namespace kalvento {

struct BooksCheck {
  std::string name;        // UKUPNO, PDV0..PDV8, FISKALNI_BR, Z_BROJ
  std::string printer;     // the printer's figure; "?" when unknown
  std::string database;    // the database's
  std::string difference;  // empty when they agree
  bool ok = true;
};

struct BooksOutcome {
  std::string zetId;
  std::string closingTime;  // empty for the open day
  bool open = false;
  std::vector<BooksCheck> checks;
  // What the day row said before (a lost Z report), kept in front of the note.
  std::string earlierNote;

  bool Agrees() const;
  // The differences in the link's words, one sentence each; empty when the
  // books agree.
  std::string Note() const;
  // "day 000041 closed: books agree", "day 000041 closed: books differ: ...",
  // "day 000042 open: ..." — for --reconcile and the status.
  std::string Summary() const;
};

// The books of day `zetId` (closed or open). Throws LinkError, also for a day
// that does not exist.
BooksOutcome ReconcileDay(TFormConnection& connection, const std::string& zetId);

// Keeps the outcome of a closed day (replacing an earlier one of the day).
void RecordBooks(TFormConnection& connection, const BooksOutcome& outcome);

// The file's lines, each ending in CR LF: "Dan;000041", "Zatvoren;...",
// "Ishod;knjige se slazu" (or "knjige se ne slazu"), "Napomena;..." when
// they differ, then "Provera;Stampac;Baza;Razlika;Slaze se" and one line a
// check ("UKUPNO;12.50;12.50;;D").
std::string BooksFileText(const BooksOutcome& outcome);
std::string BooksFileName(const std::string& terminalNo, const std::string& zetId);

// Records the fiscal receipt number the printer gave receipt `bonId`
// (the reply "receiptNo,fiscalNo" of its close).
void RecordFiscalReceipt(TFormConnection& connection, std::int64_t bonId, std::int64_t receiptNo,
                         std::int64_t fiscalNo);

}  // namespace kalvento
