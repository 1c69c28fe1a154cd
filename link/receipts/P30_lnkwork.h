// TFormLnkWork: the work form the work pass hands receipts to: the receipt
// handler and the receipt recovery. Declared here; the receipt handler
// section below is defined in ReceiptHandler.cpp, the recovery section in
// ReceiptRecovery.cpp.
//
// The receipt handler turns a receipt file into one fiscal receipt and the
// matching rows of the database (see HandleReceiptFile), and the recovery
// finishes a receipt that a stop, a lost printer or a failing database
// interrupted (RecoverReceipt at start, FinishUnfinishedReceipt before every
// pass). It works with the receipt object the shell gives the form at
// start-up (SetReceipt) and the services that object was built on, and
// answers through the link's answer writer (AnswerWriter.h).
//
// Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "AnswerWriter.h"
#include "Clock.h"

namespace kalvento {

class Bon;

class TFormLnkWork {
 public:
  // `answers`: where every answer of the receipts goes; borrowed, must
  // outlive the form.
  explicit TFormLnkWork(const AnswerWriter& answers);
  ~TFormLnkWork();
  TFormLnkWork(const TFormLnkWork&) = delete;
  TFormLnkWork& operator=(const TFormLnkWork&) = delete;

  // --- Receipt handler (ReceiptHandler.cpp) --------------------------------
  // The receipt object, kept for the life of the form. The operations below
  // throw LinkError when the form has none.
  void SetReceipt(std::unique_ptr<Bon> receipt);
  Bon& Receipt();

  // Prints the receipt file `file` (a ".mlx" name in the inbound folder), or
  // with an empty name what curr_abc already holds, and answers: the file's
  // name with ".ok" holding the total ("123.40") once the receipt is closed
  // on the printer with its sales standing; ".err" with the text of a
  // failure when none of its sales stand (curr_abc then emptied, an opened
  // receipt cancelled, closed and archived); "Comm.err" when the printer was
  // lost or the customer display is missing (curr_abc kept for the next
  // start, the application asked to terminate). A receipt that reached
  // curr_abc is answered through owed_answers (OwedAnswers.h), so it is
  // answered once even when the link stops in between. What an earlier
  // receipt left unfinished is finished first; while that cannot be done the
  // file is answered ".err" and not printed. Throws only when an answer
  // cannot be written. `source`, when given, is the path the packet lies
  // under (the work pass's claim of it); the receipt is still named and
  // answered as `file`.
  void HandleReceiptFile(const std::string& file, const std::string& source = {});
  // Adds the file's rows to curr_abc and deletes it (see ReceiptFile.h);
  // `source` as above.
  void LoadReceiptFile(const std::string& file, const std::string& source = {});
  // Structure check and keyword lines (the trailer): run while the display
  // check's reply comes (PrinterPort::RunDuringNextRead).
  void ReadLinesToPrint();
  // After ReadLinesToPrint: cashier name and header line 9, then every
  // line's rules and its article programmed or repriced. Opens no receipt.
  // Throws "Red " + seq + " : " + the text for a line's failure.
  void PrepareReceipt();
  // Opens the fiscal receipt, sells and cancels the lines, pays, closes and
  // archives. The mark "S" and the sale rows commit together just before the
  // first payment (or, on a failure, before the receipt is ended). On a failure a lost printer throws catalogue message 1 and
  // leaves the printer alone; any other failure ends the open receipt
  // (CancelOpenReceipt with the failure's text) and is thrown again.
  void PrintReceipt();
  // Brings a receipt that is open on the printer to an end (Bon::Finish):
  // sold lines cancelled (no payment yet) and the receipt answered ".err"
  // with `failure`, or — without a failure to tell — kept to be printed
  // again; or, once its payment has begun, paid out with kind 1 and answered
  // ".ok". Closed and archived in every case. Never throws.
  void CancelOpenReceipt(const std::string& failure = {});
  // Pays the receipt: PAY_1, PAY_2, PAY_3 of the file with kinds 3, 2, 1
  // while the total is not covered, then the rest (or 0.00 for a zero total)
  // with kind 1. A refused file amount gives way to the whole total in kind 1.
  void PayAll();

  // --- Recovery (ReceiptRecovery.cpp) --------------------------------------
  // The start-up recovery of the receipt (after a waiting receipt file was
  // taken into curr_abc): writes the answers owed from before the stop,
  // brings the receipt interrupted by the stop to its end by the printer's
  // receipt state (Bon::Recover), and prints from the beginning a receipt
  // whose lines are still in curr_abc unprinted. A printer lost meanwhile is
  // answered "Comm.err". Throws LinkError when the interrupted receipt could
  // not be finished (it is retried by FinishUnfinishedReceipt), or when an
  // answer cannot be written.
  void RecoverReceipt();
  // Called before every work pass: writes answers still owed and, while the
  // receipt object is Unfinished(), tries again to finish what an earlier
  // receipt left (after a pause that doubles with every failed try, from
  // `retryPause` up to a minute), then prints lines left unprinted. Throws
  // only when an answer cannot be written.
  void FinishUnfinishedReceipt();
  // Writes every owed answer and removes its row. Throws LinkError when an
  // answer cannot be written (its row stays).
  void WriteOwedAnswers();
  // The first pause of FinishUnfinishedReceipt (1 s by default).
  void SetRetryPause(std::chrono::milliseconds pause) { firstRetryPause_ = pause; }

 private:
  // Finishes what an earlier receipt left before the receipt `file` (or,
  // with an empty name, the reprint of curr_abc) is printed; an earlier
  // file's unprinted lines give way to a new file (".err"). Throws LinkError
  // when something is still left.
  void FinishEarlierReceipt(const std::string& file);
  // Answers ".ok" for a printed receipt (its answer was recorded with its
  // archive), after the optional receipt export.
  void AnswerPrintedReceipt();
  // Prints from the beginning the lines curr_abc holds unprinted, when
  // nothing else is left.
  void PrintLeftLines();

  // The answer writer's WriteAnswer, for the receipts' answers.
  void WriteAnswer(const std::string& file, const std::string& text, bool ok) const {
    answers_.WriteAnswer(file, text, ok);
  }

  const AnswerWriter& answers_;
  std::unique_ptr<Bon> receipt_;
  // Answers written whose owed_answers row could not be removed yet: not
  // written again by this process.
  std::set<std::string> writtenNotCleared_;
  std::chrono::milliseconds firstRetryPause_{1000};
  std::chrono::milliseconds retryPause_{0};
  Clock::MonotonicTime nextRetry_{};
};

}  // namespace kalvento
