// RequestHandlers: the link's answers to command, text and article files.
//
// Each handler takes the ".mlx" name (without folder) of a request that the
// work pass found, converted, in the inbound folder (IniLink::GetToFPDir),
// handles it, answers it in the answer folder through the AnswerWriter and
// deletes it:
//
//   HandleCommandFile  runs the command of every record (KOMANDA, TEKST) in
//                      order until one fails; answer ".ok" or ".err"
//                      with the failure's text. A lost printer is answered
//                      "Comm.err" instead. Command 300 also writes
//                      "F_300.ok", the printer's status in nine lines.
//                      The ".ok" is empty but after the day close (90),
//                      which tells how the day's books stood ("day 000041
//                      closed: books agree", or "... books differ (UKUPNO)"
//                      and what differed on a second line; a close that
//                      fails after its Z report adds the same to its
//                      ".err"), and after 310, which acknowledges a
//                      difference. The codes are those of CommandCodes.h.
//   HandleTextFile     prints every record's TEKST as one line of a
//                      non-fiscal receipt; on a failure the open receipt is
//                      ended and the file answered ".err".
//   HandleArticleFile  adds ("ART-N"), replaces ("ART-R") or deletes
//                      ("ART-D") the articles of its records in the printer
//                      and table arts; any other "ART-" name only checks
//                      them. Replacing and deleting need the printer idle
//                      (no receipt since the last day close): "ART-R" closes
//                      the day and "ART-D" waits, both leaving the file
//                      unanswered for a later pass; a day close the printer
//                      refuses is answered ".err" with the printer's text
//                      (and the file removed), while a close that fails
//                      after its Z report (its export) keeps the file for
//                      the next pass, the failure in the link log. A rejected record is
//                      written into the link log and the others are still
//                      handled; the file is then answered ".err" with
//                      "Artikli koji nisu prosli se nalaze u log-u!". A lost
//                      printer is answered "Comm.err" and the file is kept.
//
// A request that cannot be read as a data packet is answered ".err" with the
// reader's text and deleted, like any other failed request. Packets are read
// with the limits of files from other programs (InputLimits.h).
//
// Each handler takes an optional `source`: the path the packet lies under
// when it is not in the inbound folder under its own name (the work pass's
// claim of it); the request is still named and answered as `file`. An
// article file that stays for a later pass is put back under its own name.
//
// Failures: the handlers answer what goes wrong with the request itself and
// throw only when an answer cannot be written (LinkError; the request then
// stays where it lies), or when the printer's receipt state of
// "ART-R"/"ART-D" cannot be read (FPReplyError).
// Borrows everything it is given (all must outlive it). Main thread only,
// inside the work pass; keeps no state between files.
#pragma once

#include <string>

#include "AnswerWriter.h"
#include "LinkContext.h"
#include "P30_commonlink.h"
#include "P32_zets.h"
#include "ReceiptOperations.h"

namespace kalvento {

class RequestHandlers {
 public:
  static constexpr const char* kRejectedArticlesText = "Artikli koji nisu prosli se nalaze u log-u!";
  // The answer that tells every waiting program the printer was lost.
  static constexpr const char* kCommunicationAnswer = "Comm.err";

  // `zets`: the day close and the exports of the command files; `receipts`:
  // the receipt cancelling of text files and the article items.
  RequestHandlers(LinkContext& link, const AnswerWriter& answers, TFormCommonLink& commonLink, TFormZets& zets,
                  ReceiptOperations& receipts);
  RequestHandlers(const RequestHandlers&) = delete;
  RequestHandlers& operator=(const RequestHandlers&) = delete;

  void HandleCommandFile(const std::string& file, const std::string& source = {});
  void HandleTextFile(const std::string& file, const std::string& source = {});
  void HandleArticleFile(const std::string& file, const std::string& source = {});

  // One command of a command file: `code` as written in KOMANDA (a text
  // that is not a whole number throws LinkError), `text` its parameter.
  // Unknown codes do nothing. Gives what the command's answer says (empty
  // for most). Throws the failure of the action.
  std::string RunCommand(const std::string& code, const std::string& text);

  // The nine lines of the printer status (command 300), joined by CR LF.
  // Throws when the printer's clock or firmware cannot be read.
  std::string PrinterStatus();

 private:
  std::string InboundPath(const std::string& file) const;
  // Where the request's packet lies: `source`, or the inbound folder's file.
  std::string SourcePath(const std::string& file, const std::string& source) const;
  void DeleteRequest(const std::string& path) const;
  // Leaves the request for a later pass, under its own name.
  void KeepRequest(const std::string& file, const std::string& source) const;
  // Answers a failure: "Comm.err" when the printer was lost, else `file`'s ".err".
  void AnswerFailure(const std::string& file, const std::string& text) const;

  LinkContext& link_;
  const AnswerWriter& answers_;
  TFormCommonLink& commonLink_;
  TFormZets& zets_;
  ReceiptOperations& receipts_;
};

}  // namespace kalvento
