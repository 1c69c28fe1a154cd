// TFormZets: the fiscal days (table zets), the day close with the printer's
// Z report, and the export files of the link's sales data.
//
// Every archived sale and payment row belongs to a day, and every day has one
// zets row. A day is open while its dtm_tran is null; the link keeps at most
// one open day and opens a new one only when it finds none. The close fills
// the open row with the day's figures and stamps the day's sales and
// payments rows with the closing time (dtm_zet), by which the exports find a
// closed day's rows.
//
// Exports are written into the answer folder (IniLink::GetFromFPDir) as an
// XML data packet (UTF-8, columns named as Firebird names them), or, by
// ExportFormat, as ".csv", ".txt" or ".dbf" (ExportConversion.h) converted
// from the packet in memory: the XML file is then written only when it stays
// (a receipt's file by ExtraABCR, or a conversion that failed) and an XML
// file of its name left from before is removed; an existing file of the same
// name is replaced. Names and contents:
//   ZA/ZB/ZC T S L    a closed day's sales (not cancelled), payments, day row (ExportType STD)
//   EX D _901_ZA_ T S a closed day's sales summed per article           (ExportType MRS)
//   ZZ D _901_ZZ_ T S a closed day's figures                            (ExportType MRS)
//   CC T _ S L        the card sales of the last closed day (ExportCC); always XML
//   ZAS/ZBS T S       the cancelled sales and payments of a period
//   XA/XB T S         the open day's sales (not cancelled) and payments
//   ZR T B            one receipt's sales; keeps its XML when ExtraABCR's fourth item is "D"
//   Artikli           the article table
// (T TerminalNo, S the export sequence number, D the day's date, L "_" + D
// with ExportLongName, B the receipt number; see ZetsRules.h.)
//
// Every value reaches the database as a bound parameter. Statements and
// exports of one day touch that day's rows through the indexes on zet_id,
// dtm_zet, bon_id and dtm_tran, so their cost follows the day, not the
// history.
//
// Failures are exceptions carrying the operator's text: LinkError from the
// database, the files and the checks here, FPCommandError (or the line's
// SerialPortError) from the printer. An export that fails leaves the files
// it already wrote, and a sequence number once taken is not given again.
//
// Main thread only. The connection, settings, printer object and clock must
// outlive the object.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "DataPacket.h"
#include "LinkError.h"
#include "P00_connection.h"
#include "ZetsRules.h"

namespace kalvento {

class IniLink;
class TFormFP;

// A failure after the printer printed its Z report: the printer's day is
// closed (and, unless the database itself failed, the database's too), so
// whatever waited for the close may go on. what() is the failure's text.
class ClosedDayError : public LinkError {
 public:
  using LinkError::LinkError;
};

class TFormZets {
 public:
  // For the open day alone (GetOpenZetId): terminalNo is written into trm_id
  // of a new day. Every other operation throws std::logic_error.
  TFormZets(TFormConnection& connection, std::string terminalNo);
  // The whole form. TerminalNo, the export settings and the answer folder are
  // read from `ini` at every use; `codePage` is the ANSI code page of CSV,
  // TXT and DBF files; `clock` dates the DBF files.
  TFormZets(TFormConnection& connection, IniLink& ini, TFormFP& fp, std::string codePage = "CP1250",
            const Clock& clock = DefaultClock());

  // The number of the open day ("000042"). When no day is open, a new day
  // row is inserted first: its number is the largest day number so far plus
  // one ("000001" for the first day), with at least six digits; trm_id is the
  // terminal number, every other column null. When several rows are open
  // (edited by hand) the first one the database returns is taken.
  // Throws LinkError when a statement fails.
  std::string GetOpenZetId();

  // One database belongs to one till: every day row, sale and payment of it
  // carries the till's TerminalNo, and the open day, the receipt numbers and
  // the article table are that till's alone. The terminal number found in
  // rows of another terminal — any day row, the open day's sales and
  // payments, the current tables — or nullopt when there are none; then the
  // day is opened (GetOpenZetId), so a till that starts on an empty
  // database marks it as its own at once. Throws LinkError.
  std::optional<std::string> OtherTerminal();

  // --- The day close ---------------------------------------------------

  // Closes the fiscal day: first the day the printer may have closed without
  // the link (CloseDayThePrinterClosed), then the printer (status, clock, Z
  // report with clearing, and no other command until its reply has been
  // read), then the database (RecordZetClose), then the analytic exports
  // when SaljiAnalitikeUvek is set, then the next day is opened. A refused
  // or failed Z report throws FPCommandError ("Komanda 69 - Zatvaranje dana
  // neuspesno" ...) with the database untouched; so does a Z reply whose
  // figures are not numbers (LinkError). Once the printer has printed its
  // Z report a failure throws ClosedDayError: the printer's day is closed
  // whatever the database or the export then did.
  void CloseZet();

  // The printer's day may end without the link hearing of it: a Z report
  // whose reply was lost (a power cut or a stop while it printed). The
  // printer then shows no receipt since its last Z (receipt state 1, all
  // of command 76's counters 0) while the database's open day holds
  // receipts. Asked at start and before every close: when that is so, the
  // database's day is closed from what the database knows — its own counts
  // and sums, the printer's figures (fp_iznos, fp_vat0..8, z_report_no)
  // null for unknown, recon_ok "N" and recon_note naming the lost Z report
  // — stamped one second before the printer's clock (a close that follows
  // at once keeps a closing time of its own), exported like any close, and
  // the next day opened; the listener hears of it. So no two Z reports ever
  // share a day row and the next day's receipts never land in the closed
  // one. Nothing happens, and the printer is not asked, while the open day
  // holds no receipt; nor when the receipt state cannot be read. True when
  // it closed a day. Throws LinkError (database), ClosedDayError (export).
  bool CloseDayThePrinterClosed();

  // The database part of the close, all or nothing: the open day's sales and
  // payments get dtm_zet = closingTime, BonID the day's last receipt number
  // (when the day has receipts), and every open zets row the closing time,
  // the day's counts and payment sums and the Z report's figures and
  // number. A failing statement undoes the whole of it (LinkError); the day
  // then stays open.
  void RecordZetClose(const std::string& closingTime, const ZReport& report);

  // What a close tells whoever watches the link (the log, the status, the
  // operator): the day, its closing time and, when its books did not agree
  // or its Z report never arrived, what differed. Every close holds the
  // day's books against the printer's right after it is recorded
  // (DayReconciliation.h): the checks go into zet_checks and the day row,
  // and into the file "RZ" + TerminalNo + "_" + zet_id + ".txt" in the
  // answer folder. A difference, or checks that fail, never undo the close.
  struct DayClosed {
    std::string zetId;
    std::string closingTime;
    bool agrees = true;
    std::string note;     // empty when the books agree
    std::string summary;  // "day 000041 closed: books agree"
  };
  using CloseListener = std::function<void(const DayClosed&)>;
  // Told after every recorded close, before the export; must not throw.
  void SetCloseListener(CloseListener listener) { closeListener_ = std::move(listener); }

  // Stores the last receipt number in vle row BonID, adding the row when
  // missing. Throws LinkError.
  void SaveBonID(std::int64_t lastReceipt);

  // --- Exports ---------------------------------------------------------

  // The next export sequence number (vle row SEQ_OUT, counted up and stored
  // before use; the first is 1). An unreadable counter counts from 0.
  // Throws LinkError when the new number cannot be stored.
  std::int64_t NextSeqOut();

  // Writes the result of `sql` as the export `fileName` (a plain name ending
  // in ".xml") in the answer folder, or converted by ExportFormat, as
  // described above. `overrides` set the packet fields of
  // computed columns (QueryPacket.h).
  void ExportQuery(std::string_view sql, const SqlParams& params, const std::string& fileName,
                   const std::vector<Field>& overrides = {});

  // The analytic files of the day closed at `closingTime`, under one new
  // sequence number (taken even when no file follows).
  void ExportZetAnalytics(const std::string& closingTime);
  // The analytic files of every day closed from `from` through `to` (DDMMYY),
  // each under its own sequence number. Throws LinkError for a bad date.
  void ResendTurnover(const std::string& from, const std::string& to);
  // ZAS and ZBS: the cancelled sales and payments closed in the period.
  void ExportStornoPeriod(const std::string& from, const std::string& to);
  // Deletes the sales, then the payments, closed in the period; the open
  // day's rows and the zets rows stay. No file is written.
  void DeleteOldPeriod(const std::string& from, const std::string& to);
  // XA and XB of the open day.
  void ExportOpenZet();
  // ZR of receipt `bonId` of the open day.
  void ExportReceipt(std::int64_t bonId);
  // Artikli: art_id, tax_id, plu_naziv, cena of every article by art_id.
  void SaveArticles();

 private:
  IniLink& Ini() const;
  TFormFP& FP() const;
  std::string TerminalNo() const;
  ExportNames NamesFor(std::int64_t sequence, const std::string& closingTime) const;
  // The close's database part, with the Z report or (null) without one, and
  // what the day row must say when its books do not agree.
  void RecordClose(const std::string& closingTime, const ZReport* report, const std::string& note);
  // The day's books held against the printer's, recorded and written.
  DayClosed Reconciled(const std::string& zetId, const std::string& closingTime, const std::string& note = {});
  // After the database part: the listener, the export, the next day.
  void AfterClose(const DayClosed& closed);
  void ExportCards(const ExportNames& names);
  // The closed day of the largest number; empty when none is closed.
  std::string LastClosedDay();

  TFormConnection& connection_;
  std::string terminalNo_;  // when built without settings
  IniLink* const ini_ = nullptr;
  TFormFP* const fp_ = nullptr;
  std::string codePage_ = "CP1250";
  const Clock& clock_;
  CloseListener closeListener_;
};

// The whole number a day number stands for: its leading digits, leading zeros
// ignored ("000041" → 41, "12ab" → 12); no leading digit counts as 0.
// Throws LinkError when the digits do not fit a 64-bit number.
long long ZetNumber(const std::string& zetId);

// A day number as stored: at least six digits with leading zeros (42 →
// "000042", 1234567 → "1234567").
std::string FormatZetId(long long number);

}  // namespace kalvento
