// Bon: the receipt object. One per link process; it holds the state of the
// receipt being printed and the receipt counter for the life of the link.
//
// The receipt's lines stay in curr_abc from loading until the receipt ends;
// the header row (seq 0) carries tax_id "0" while no fiscal receipt carries
// the file's sales and "S" from the moment one does (opened on the printer,
// and closed but not yet archived). Every sale the printer accepts is at
// once a curr_sales row (committed, with the mark "S", before the first
// payment: TFormLnkWork::PrintReceipt) and every payment an amount in the
// one curr_payments row, so once the payment has begun the database shows
// what the printer holds.
//
// How a receipt ends, and what makes every receipt file print at most once
// and be answered exactly once, whatever fails or stops on the way:
//  - A receipt closed on the printer with its sales standing is "printed":
//    its archive moves curr_sales and curr_payments into sales and payments,
//    records the file's ".ok" answer (owed_answers, OwedAnswers.h) and
//    empties curr_abc, all in one transaction. Should that fail, a second
//    transaction records the answer and empties curr_abc alone, and the rows
//    wait in the current tables for a later archive. A printed receipt is
//    never printed again: whatever the printer reports later, a closed
//    receipt whose mark is "S" is archived and answered, not reprinted.
//  - Before the sold lines of an open receipt are cancelled, the mark goes
//    back to "0" in a commit of its own: from then on the file counts as not
//    printed, so a stop during the cancellation can never be taken for a
//    printed receipt (".ok 0.00"). A cancelled receipt is either answered
//    ".err" (its archive records the answer and empties curr_abc) or kept in
//    curr_abc with mark "0" to be printed again from the beginning.
//  - Rows left in the current tables are archived only when the printer has
//    no receipt open for them; while the printer may hold one, or its state
//    cannot be read, nothing is archived, given up or printed (Unfinished()).
//
// ReceiptNo is loaded at start-up (Recover) and counts up by one at every
// OpenReceipt, across day closes; every row of a receipt carries it as
// bon_id.
//
// Errors: operations throw LinkError (database, "Exc-10x" texts) or the
// printer object's FPCommandError. A lost printer (the terminate request
// raised) stops Finish and Recover at once with catalogue message 1,
// touching neither the printer nor the database further. Archive never
// throws (a failure is a line in the link log).
// Borrows the services, which must outlive it. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Currency.h"
#include "OwedAnswers.h"
#include "P00_connection.h"
#include "P31_payitem.h"
#include "P31_saleitem.h"
#include "ReceiptServices.h"

namespace kalvento {

// How a receipt that was closed on the printer leaves the current tables.
struct ReceiptEnd {
  enum class Kind {
    Printed,     // its sales stand: lines out of curr_abc, ".ok" with the total owed
    Refused,     // cancelled: lines out of curr_abc, ".err" with `failure` owed
    PrintAgain,  // cancelled: lines stay in curr_abc with mark "0", nothing owed
  };
  Kind kind;
  std::string failure;

  static ReceiptEnd Printed() { return {Kind::Printed, {}}; }
  static ReceiptEnd Refused(std::string text) { return {Kind::Refused, std::move(text)}; }
  static ReceiptEnd PrintAgain() { return {Kind::PrintAgain, {}}; }
};

// The printer's figures of the receipt it closed last (receipt state 2).
struct PrinterFigures {
  Currency total;
  Currency paid;
};

class Bon {
 public:
  explicit Bon(const ReceiptServices& services);
  ~Bon();
  Bon(const Bon&) = delete;
  Bon& operator=(const Bon&) = delete;

  const ReceiptServices& Services() const { return services_; }

  // The keyword lines after the end line into Payments, UserId, UserName,
  // HeaderText and CardId.
  void ReadTrailer();
  // The same from `lines` as ReadReceiptLines returned them.
  void ReadTrailer(const std::vector<SqlRow>& lines);
  // ReadTrailer when curr_abc holds a file; otherwise the file's amounts,
  // cashier and card emptied.
  void ReadTrailerIfAny();

  // Opens the fiscal receipt (48); then ReceiptNo + 1, Paid 0 and the file
  // name from the header row. A refusal passes on before the counter moves.
  void OpenReceipt();
  // Closes the fiscal receipt (56), reads the printer's figures of it and
  // archives it as `end` says, with the payment row brought to those figures.
  // Throws when the printer does not close it, or is lost right after. When
  // the figures cannot be read, or the archive fails, the receipt stays
  // Unfinished() and a later Finish archives it. With `archiveDuringNextRead`
  // a Printed receipt's archive (its ".ok" with it) is handed to the
  // printer's port, to run while the next read's reply comes
  // (PrinterPort::RunDuringNextRead); the caller finishes the port's
  // deferred work before it looks at Unfinished() or the answers.
  void CloseReceipt(const ReceiptEnd& end, bool archiveDuringNextRead = false);
  // Moves curr_sales into sales and curr_payments into payments and
  // releases the lines as `end` says, in one transaction; with `figures`
  // the payment row is first brought to what the printer took. A Printed
  // receipt's ".ok" is written through the answer writer once every
  // statement of that transaction went through, just before its commit,
  // unless SaljiRacunUvek asks for the receipt's export first (a stop in
  // between leaves its lines marked "S": the next start archives them and
  // writes the same answer again, never prints them); without a writer, or
  // when the writing fails, and for every Refused receipt, the answer is
  // recorded as owed in the same commit. When the
  // archive fails, a Printed or Refused receipt's answer is still given or
  // recorded and its lines released in a second transaction, and the rows
  // wait. A failure writes ReceiptNo + " " + its text into the link log.
  // True when the rows are archived.
  bool Archive(const ReceiptEnd& end, const std::optional<PrinterFigures>& figures);
  // Gives up the receipt held in curr_abc when no fiscal receipt carries it
  // (mark "0") and the printer is known to hold no receipt open for it:
  // ".err" with `text` owed and curr_abc emptied, in one transaction. True
  // when curr_abc no longer holds a receipt (also when it held none).
  bool Refuse(const std::string& text);
  // True when curr_sales or curr_payments hold rows, which between receipts
  // only a failed archive leaves behind.
  bool ArchivePending();
  // Cancels every sold line of the open receipt, marking each sale row as
  // the printer takes its cancellation; a refused cancellation is tried once
  // more. Throws "Exc-102 update" when the printer's total is not 0
  // afterwards (the rows then say which lines stand).
  void StornoAll();
  // Pays with kind 1 what the printer says is still due (0.00 for an unpaid
  // receipt of 0.00); nothing when it is paid.
  void PayRestInCash();

  // Brings what an earlier receipt left to its end, by the printer's receipt
  // state: an open receipt (3, 4) is finished — paid out and answered ".ok"
  // when its sales stand (mark "S", payment begun), otherwise cancelled and
  // then answered ".err" with `failure`, or kept to be printed again when
  // there is no failure to tell; a closed receipt (1, 2) marked "S" is
  // archived and answered ".ok"; rows of a closed receipt are archived. At
  // state 0 (unreadable) nothing is touched. Throws when the printer is lost
  // or the database refuses a step that must come first; Unfinished() then
  // stays true.
  void Finish(const std::optional<std::string>& failure);
  // Start-up: the file name and keyword lines from curr_abc, Finish(), and
  // ReceiptNo: the number the interrupted receipt was opened with while it
  // is finished, then the last number used. Throws as Finish.
  void Recover();
  // True while an earlier receipt may still be open on the printer, or its
  // rows or lines could not be taken out of the current tables; no new
  // receipt may be printed then (Finish first).
  bool Unfinished() const { return mayBeOpen_ || leftBehind_; }
  // True when answers may wait in owed_answers (the work form writes them).
  bool AnswersMayBeOwed() const { return answersMayBeOwed_; }
  // Writes a receipt file's answer file at once; throws when it cannot.
  using AnswerWriter = std::function<void(const OwedAnswer&)>;
  void SetAnswerWriter(AnswerWriter writer) { answerWriter_ = std::move(writer); }
  void SetAnswersMayBeOwed(bool owed) { answersMayBeOwed_ = owed; }

  // The printer's receipt total; throws "Exc-103 FP" when the receipt state
  // cannot be read.
  Currency Total();
  // The last archived number of the open day, else vle BonID, else 0.
  void LoadReceiptNo();
  // ReceiptFile from the header row; empty when there is none.
  void LoadFileNameFromLines();
  bool LinesEmpty();
  // True when the header row carries "S".
  bool ReceiptStarted();

  // What a receipt reads once and carries to its end, instead of asking the
  // database again for every row. Begun for each receipt once its lines are
  // in curr_abc (the work form), and by Finish and Recover for the receipt
  // they end; ended when the receipt's handling ends. Outside such a span
  // nothing is carried and every read goes to the database.
  void BeginReceiptReads();
  void EndReceiptReads();
  // The number of the open day for this receipt's rows (TFormZets::
  // GetOpenZetId, which opens a day when none is). One read inside a
  // Transaction is carried only while that transaction is open: it may
  // belong to a day whose opening the transaction still rolls back; one
  // read outside any is carried to the receipt's end. No day close comes
  // between two rows of one receipt.
  std::string OpenDayId();
  // The PLU this receipt's preparation programmed or found for `artId`
  // (RememberPlu), for its sale and cancellation; nullopt when none.
  std::optional<int> PreparedPlu(const std::string& artId) const;
  void RememberPlu(const std::string& artId, int plu);
  // An article's arts row as a line's look-up reads it.
  struct ArticleRow {
    int plu = 0;  // plu_id as a whole number; 0 when it is not one
    Currency price;
  };
  // Reads the arts rows of the articles of `saleLines` with one statement
  // for up to eight of them, instead of one a line, and carries each until
  // a line of that article takes it (TakeArticle). An article arts does not
  // hold, or holds more than once, is not carried: its line looks it up
  // itself, as does every line when the read fails.
  void ReadArticles(const std::vector<SqlRow>& saleLines);
  // The carried row of the article `artId` (as the database compares
  // codes: trailing blanks not counted), given out once; nullopt when none
  // is carried.
  std::optional<ArticleRow> TakeArticle(const std::string& artId);
  // Carries the rows of curr_abc as ReadReceiptLines read them: within one
  // receipt only its header row's mark changes, so its sale lines and file
  // name stay as read.
  void CarryLines(std::vector<SqlRow> lines);
  // The sale lines of curr_abc (ReadSaleLines): the carried ones, if any.
  std::vector<SqlRow> SaleLines();

  Currency Paid;
  std::unique_ptr<SaleItem> CurrentItem;
  std::unique_ptr<PayItem> CurrentPayment;
  std::int32_t ReceiptNo = 0;
  std::string ReceiptFile;
  std::string CardId;
  std::string UserId;
  std::string UserName;
  std::string HeaderText;
  std::array<Currency, 3> Payments{};

 private:
  void FinishByState(int state, const PrinterFigures& figures, const std::optional<std::string>& failure);
  // Pays out or cancels the receipt open on the printer (state 3 or 4) and
  // closes it.
  void EndOpenReceipt(int state, const std::optional<std::string>& failure);
  // Within Archive's transaction: the current rows brought to the printer's
  // figures (SettlePayments), and the answer the file is owed (none for
  // PrintAgain, or when curr_abc holds no file).
  std::optional<OwedAnswer> SettleAndAnswer(const ReceiptEnd& end, const std::optional<PrinterFigures>& figures);
  // The payment row made to hold what the printer took (a missing row or
  // amount recorded with kind 1) and the change it gave; at a total of 0.00
  // every sale row marked cancelled. Rows whose total is not the printer's
  // are left alone.
  void SettlePayments(const PrinterFigures& figures);
  // The payments that explain `missing` (what the printer took beyond the
  // row's `recorded` amounts of kinds 1 to 3): the steps of the link's own
  // plan of this receipt not yet recorded, in order, while they fit; what is
  // left, in kind 1.
  std::vector<PlannedPayment> MissingPayments(const PrinterFigures& figures, std::array<Currency, 3> recorded,
                                              Currency missing) const;
  void PayInCash(Currency amount, Currency total);
  // Before an open receipt is closed by its end: when the current tables
  // hold no row of it (its payment's row refused), the payment the printer
  // took is recorded as kind 1, so that the receipt and its number are
  // known to the database once the printer has closed it. Throws when that
  // is refused (the receipt then stays open).
  void KeepReceiptKnown();
  // One round of StornoAll: every line of the file that may stand on the
  // printer and whose sale row is not marked cancelled; refusals skipped.
  void CancelStandingLines();
  // Within Archive's transaction, its last statements: curr_abc emptied,
  // then the answer given (a Printed receipt's, written now; `answered`
  // once it is, so it is not written twice) or recorded as owed; PrintAgain
  // marks the lines "0" instead.
  void ReleaseLines(const ReceiptEnd& end, const std::optional<OwedAnswer>& answer, bool& answered);
  // Writes `answer` through the answer writer; false (logged) when there is
  // none or it fails.
  bool WriteAnswerNow(const OwedAnswer& answer);
  // The total of the receipt in the current tables: its payment row's, or
  // the sum of its standing sales.
  Currency RecordedTotal();
  // The number of the receipt the printer holds for the current rows: the
  // bon_id they carry, else one past the last archived number.
  std::int32_t NumberOnPrinter();
  std::int32_t LastArchivedNumber();
  // bon_id of the rows in curr_sales and curr_payments; 0 without rows.
  std::int32_t CurrentRowsNumber();
  // Remembers the fiscal number the printer gave the receipt just closed
  // (the reply of 56) for the transaction that archives it.
  void RecordFiscalNumber(const std::string& receiptNo, const std::string& fiscalNo);
  // Within Archive's transactions: the remembered number into
  // fiscal_receipts (no commit of its own); a refusal is a line in the link
  // log and the transaction goes on. The first of them to commit forgets it.
  void KeepFiscalNumber();
  // Throws catalogue message 1 once the printer is lost.
  void StopIfPrinterLost() const;
  void Log(const std::exception& failure) const;

  const ReceiptServices services_;
  SqlQuery query_;
  bool mayBeOpen_ = false;
  bool leftBehind_ = false;
  bool answersMayBeOwed_ = true;
  AnswerWriter answerWriter_;
  // A printed receipt's ".ok" written ahead of its archive's commit, until
  // that commit succeeds: a commit that fails and is tried again pass after
  // pass does not answer the file again each time.
  std::optional<OwedAnswer> answeredAheadOfArchive_;
  struct FiscalNumber {
    std::int64_t bonId;
    std::int64_t receiptNo;
    std::int64_t fiscalNo;
  };
  // The number of the receipt closed last, until an archive keeps it. A
  // link stopped between the close and the archive loses it: the day's
  // books then show that receipt without a fiscal number.
  std::optional<FiscalNumber> fiscalNumber_;
  // The reads carried while BeginReceiptReads holds (see there).
  bool carryReads_ = false;
  std::optional<std::string> openDay_;
  // TransactionsBegun of the transaction it was read in; nullopt: none.
  std::optional<std::uint64_t> openDayTransaction_;
  std::map<std::string, int> preparedPlu_;
  std::map<std::string, ArticleRow> carriedArticles_;  // by code without trailing blanks
  std::optional<std::vector<SqlRow>> lines_;
};

}  // namespace kalvento
