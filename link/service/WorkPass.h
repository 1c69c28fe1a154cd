// WorkPass: the link's work pass over the inbound exchange folder, and the
// recovery of unfinished requests that runs once at start.
//
// Run() is one pass (the shell calls it when a file arrives and on every
// poll, never two at once): it lists the finished files of the four kinds (ScanInbound: the
// scan stops at the first file a producer still writes), command files first
// and then the rest by name without regard to case. Each request is claimed
// before anything is done with it (renamed to its hidden claimed name,
// InboundFiles.h); a claimed file its producer has opened for writing again
// since the scan goes back under its name and the pass ends there, so it
// waits for a pass that finds it finished. Then a file that is not yet a data packet is converted
// into the claimed packet of "<name>.mlx" (TFormConvert) and the incoming
// file deleted, and the packet is handed to its handler: receipts to the
// work form (followed by CheckFiscalized(false)), commands, texts and
// articles to RequestHandlers. A packet whose extension is written in
// another case (".MLX") is claimed under its ".mlx" name.
//
// A request that cannot be claimed (the folder or the file refuses to be
// changed) is not acted on: it is answered ".err" once, and not again while
// it stays the same file; if even that answer cannot be written, the link
// log says so. Such a file is passed over without being reported as work
// under way. A name too long for its claim (ClaimFits) is answered the same
// way (under a shortened answer name where its own is too long, the link log
// naming it in full) and removed once answered; a folder, FIFO, link or
// socket named like a request is answered once and left alone. A request whose incoming file cannot be deleted after its
// conversion is answered the same way and its packet dropped, so nothing is
// ever executed twice.
//
// A conversion that fails drops any packet, answers ".err" with the
// converter's text under the incoming file's name, then deletes the incoming
// file and ends the pass. Every request is answered before its file or claim
// goes: an answer that cannot be written (or a stop) leaves the claim, which
// the next start takes up, so a request is never left without an answer. The pass also ends before the next file once the printer was lost
// (the application was asked to terminate: the files left must not be
// printed on top of the receipt the next start finishes) or a stop was
// requested; the files not begun wait in the folder.
//
// StartupRecovery() runs once, after the receipt object exists and before
// the first pass, on the requests the last run had claimed and not finished
// (files still under their own names are new work for the first pass).
// A claim with an answer of its request written since the claim was made
// was answered and stopped before its claim went: the claim is removed and
// nothing more done. Of the others,
// a claimed incoming file was never handed to a handler, so its packet is
// dropped and the file put back; a claimed text or command may have been
// carried out in part, so it is not repeated but answered ".err" (its claim
// removed only once that answer is written, else kept for the next start); a claimed
// article file is put back (its operations may be repeated). A non-fiscal
// receipt left open is closed. A single claimed receipt is taken into an
// empty curr_abc (two or more, which a run never leaves, are all answered
// ".err" unprinted); while curr_abc holds a receipt, a claim of that
// receipt's name is deleted and any other goes back as new work. Then the
// work form's RecoverReceipt finishes the interrupted receipt, writes the
// answers owed and prints lines left unprinted from the beginning.
// Every pass first lets the work form take up what an earlier receipt left
// (TFormLnkWork::FinishUnfinishedReceipt). A pass runs in a StatementGroup:
// its selects commit together with the write that follows them, every write
// still commits at once.
//
// Status: given a StatusReport (ReportTo), the pass reports what its scan
// found waiting (Waiting: the status counts the queue from it, never reading
// the folder again), each file it takes up (Working, with the name as found)
// and the end of every pass (Idle), however it ends; what arrives meanwhile
// the shell tells the status from the folder's watch (BeforeEachFile).
//
// Failures: the handlers answer their own failures. What escapes Run() or
// StartupRecovery() is an answer that could not be written, a database that
// failed, or a receipt object that is missing (LinkError and the printer
// object's errors); the shell deals with it. A claimed receipt that cannot be
// loaded at start is answered ".err" with the reason and not printed.
// Borrows everything it is given (all must outlive it). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "AnswerWriter.h"
#include "InboundFiles.h"
#include "Operator.h"
#include "P00_connection.h"
#include "P00_convert.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "P00_log.h"
#include "P30_commonlink.h"
#include "P30_lnkwork.h"
#include "RequestHandlers.h"
#include "StatusReport.h"

namespace kalvento {

class WorkPass {
 public:
  struct Parts {
    const IniLink& settings;  // the inbound folder, asked afresh at every pass
    const TFormConvert& convert;
    TFormLnkWork& work;
    const AnswerWriter& answers;
    RequestHandlers& handlers;
    TFormCommonLink& commonLink;
    TFormConnection& connection;
    TFormFP& fp;
    const Log& linkLog;
    TerminateRequest& terminate;
  };

  // `stopRequested` is asked before every file; true ends the pass there.
  WorkPass(const Parts& parts, std::function<bool()> stopRequested,
           WriteActivity::Method strongest = WriteActivity::Method::Lease);
  WorkPass(const WorkPass&) = delete;
  WorkPass& operator=(const WorkPass&) = delete;

  void Run();
  void StartupRecovery();

  // From now on the pass reports to `status`, which must outlive it.
  void ReportTo(StatusReport& status) { status_ = &status; }
  // From now on `hear` runs before every file the pass takes up: the shell
  // reads the inbound folder's watch there, so that the files arriving
  // during a long pass are counted as waiting before its end.
  void BeforeEachFile(std::function<void()> hear) { beforeEachFile_ = std::move(hear); }

  // Files handed to a handler since construction (for the shell's account).
  long long FilesHandled() const { return filesHandled_; }

 private:
  // What tells one file from another of the same name.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  static std::optional<FileStamp> StampOf(const std::string& path);
  std::string Inbound() const;
  // Claims inbound file `found` as `request`; false (after answering it
  // once, or silently when it is gone) when it cannot be.
  bool Claim(const std::string& found, const std::string& request);
  // Answers ".err" for `found`, which the pass cannot act on, unless that
  // very file was answered so before; a failed answer is logged, and so is
  // the full name when the answer's had to be shortened. True when it
  // answered now.
  bool Refuse(const std::string& found, const std::string& text);
  // True when `found` was refused before and is still the same entry.
  bool AnsweredBefore(const std::string& found) const;
  // Forgets refused files that are gone or changed.
  void ForgetChangedRefusals();
  void Dispatch(const std::string& prefix, const std::string& packet, const std::string& source);
  // True (after putting it back as `found`) when the request just claimed
  // as `claimed` is held open for writing by its producer again.
  bool ReopenedForWriting(const std::string& claimed, const std::string& found);
  // Removes the claimed packet of a handled request its handler could not
  // remove, or at least renames it to ".<packet>.done", which no start takes.
  void SetAside(const std::string& packet);
  // Answers a claimed request ".err" at start-up, then removes its claim;
  // a claim whose answer cannot be written stays for the next start (logged).
  void AnswerThenDrop(const std::string& request, const std::string& claim, const std::string& text);
  void TakeClaimedReceipt(const std::string& request, const std::string& path);

  const Parts parts_;
  const std::function<bool()> stopRequested_;
  WriteActivity activity_;
  StatusReport* status_ = nullptr;
  std::function<void()> beforeEachFile_;
  long long filesHandled_ = 0;
  std::map<std::string, FileStamp> refused_;  // by name as found
};

}  // namespace kalvento
