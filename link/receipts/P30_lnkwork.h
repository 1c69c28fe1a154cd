// TFormLnkWork: the work form the request handlers share: the writer of
// every answer file and the receipt handler.
//
// An answer has the name of the file it answers with the extension replaced
// by ".ok" (success) or ".err" (failure), and holds one line of text ended by
// CR LF, in the ANSI code page. The fixed answer "Comm.err" keeps its name.
//
// An answer appears in the answer folder whole or not at all: it is written
// under a hidden temporary name in the answer folder itself ("." + name +
// ".tmp", which no reader of answers takes) and renamed into place, which
// replaces an earlier answer of the same name. Nothing is written anywhere
// else.
// The receipt handler turns a receipt file into one fiscal receipt and the
// matching rows of the database (see HandleReceiptFile). It works with the
// receipt object the shell gives the form at start-up (SetReceipt) and the
// services that object was built on.
//
// Main thread only (one writer at a time per answer folder).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kalvento {

class Bon;

class TFormLnkWork {
 public:
  // Gives the answer folder (IniLink::GetFromFPDir); asked afresh at every
  // answer, because the folder setting may change while the link runs.
  using FolderSource = std::function<std::string()>;

  // codePage: the ANSI code page answers are written in
  // (MachineSettings::AnsiCodePage()).
  explicit TFormLnkWork(FolderSource answerFolder, std::string codePage = "CP1250");
  ~TFormLnkWork();
  TFormLnkWork(const TFormLnkWork&) = delete;
  TFormLnkWork& operator=(const TFormLnkWork&) = delete;

  // Answers the request `file` (a file name without folder) with the line
  // `text` (UTF-8; line breaks inside it are written unchanged). Throws
  // LinkError when `file` is not a plain file name, when the answer folder is
  // not set, or when the answer cannot be written; an earlier answer of the
  // same name then stays as it was.
  void WriteAnswer(const std::string& file, const std::string& text, bool ok) const;

  // --- Receipt handler ----------------------------------------------------
  // The receipt object, kept for the life of the form. The operations below
  // throw LinkError when the form has none.
  void SetReceipt(std::unique_ptr<Bon> receipt);
  Bon& Receipt();

  // Prints the receipt file `file` (a ".mlx" name in the inbound folder), or
  // with an empty name what curr_abc already holds, and answers: the file's
  // name with ".ok" holding the total ("123.40"); ".err" with the text of a
  // failure (curr_abc then emptied, an opened receipt cancelled or paid out
  // and archived); "Comm.err" when the printer was lost or the customer
  // display is missing (curr_abc kept for the next start, the application
  // asked to terminate). Throws only when the answer cannot be written.
  // `source`, when given, is the path the packet lies under (the work
  // pass's claim of it); the receipt is still named and answered as `file`.
  void HandleReceiptFile(const std::string& file, const std::string& source = {});
  // Adds the file's rows to curr_abc and deletes it (see ReceiptFile.h);
  // `source` as above.
  void LoadReceiptFile(const std::string& file, const std::string& source = {});
  // Structure check, keyword lines, cashier name and header line 9, then
  // every line's rules and its article programmed or repriced. Opens no
  // receipt. Throws "Red " + seq + " : " + the text for a line's failure.
  void PrepareReceipt();
  // Opens the fiscal receipt, sells and cancels the lines, pays, closes and
  // archives. On a failure a lost printer throws catalogue message 1 and
  // leaves the printer alone; any other failure cancels the open receipt
  // (CancelOpenReceipt) and is thrown again.
  void PrintReceipt();
  // Brings a receipt that is open on the printer to an end: sold lines
  // cancelled (no payment yet) or the total paid with kind 1, closed,
  // archived. Never throws.
  void CancelOpenReceipt();
  // Pays the receipt: PAY_1, PAY_2, PAY_3 of the file with kinds 3, 2, 1
  // while the total is not covered, then the rest (or 0.00 for a zero total)
  // with kind 1. A refused file amount gives way to the whole total in kind 1.
  void PayAll();

 private:
  // Archives the rows a failed archive left in the current tables, so they
  // are not merged into the next receipt. Throws when they stay.
  void ArchiveLeftovers(const std::string& file, const std::string& source);
  // Answers ".ok" for a receipt that is printed and archived, whatever else fails.
  void AnswerPrintedReceipt();
  // The total of the receipt just archived, from its payment row.
  std::string ArchivedTotal(Bon& bon);

  FolderSource answerFolder_;
  std::string codePage_;
  std::unique_ptr<Bon> receipt_;
};

// The answer's file name: `file` with its extension (from its last ".")
// replaced by ".ok" or ".err", or with it appended when it has none.
std::string AnswerName(const std::string& file, bool ok);

}  // namespace kalvento
