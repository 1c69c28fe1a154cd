// WorkPass: the link's work pass over the inbound exchange folder, and the
// recovery of unfinished files that runs once at start.
//
// Run() is one pass (the shell calls it on every timer tick, never two at
// once): it lists the finished files of the four kinds (ScanInbound: the
// scan stops at the first file a producer still writes), command files first
// and then the rest by name without regard to case; converts every file that
// is not yet a data packet into "<name>.mlx" (TFormConvert) and deletes the
// incoming file; and hands the packet to its handler: receipts to the work
// form (followed by CheckFiscalized(false)), commands, texts and articles to
// RequestHandlers. A packet whose extension is written in another case
// (".MLX") is renamed to ".mlx" first; while a file of that name still waits,
// it stays for a later pass.
//
// A conversion that fails deletes the incoming file and any packet, answers
// ".err" with the converter's text under the incoming file's name and ends
// the pass. The pass also ends before the next file once the printer was lost
// (the application was asked to terminate: the files left must not be
// printed on top of the receipt the next start finishes) or a stop was
// requested; the files not begun wait in the folder.
//
// StartupRecovery() runs once, after the receipt object exists and before
// the first pass: unfinished text packets are deleted, a non-fiscal receipt
// left open is closed, a single waiting receipt packet is taken into an
// empty curr_abc (two or more are all deleted unanswered; while curr_abc
// holds a receipt, a packet of that receipt's name is deleted and any other
// waits for the first pass), and the work form's RecoverReceipt finishes the
// interrupted receipt, writes the answers owed and prints lines left
// unprinted from the beginning. Files a producer is still writing are not
// touched by it; they are new work for the first pass. A packet found beside
// the incoming file it was made from (the stop fell between conversion and
// deleting that file) is deleted: the pass converts the incoming file again.
// Every pass first lets the work form take up what an earlier receipt left
// (TFormLnkWork::FinishUnfinishedReceipt).
//
// Failures: the handlers answer their own failures. What escapes Run() or
// StartupRecovery() is an answer that could not be written, a database that
// failed, or a receipt object that is missing (LinkError and the printer
// object's errors); the shell deals with it. A waiting receipt that cannot be
// loaded at start is answered ".err" with the reason and not printed.
// Borrows everything it is given (all must outlive it). Main thread only.
#pragma once

#include <functional>
#include <string>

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

namespace kalvento {

class WorkPass {
 public:
  struct Parts {
    const IniLink& settings;  // the inbound folder, asked afresh at every pass
    const TFormConvert& convert;
    TFormLnkWork& work;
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

  // Files handed to a handler since construction (for the shell's account).
  long long FilesHandled() const { return filesHandled_; }

 private:
  std::string Inbound() const;
  // Gives a packet written ".MLX" (or any other case) its ".mlx" name; false
  // while that name is taken.
  bool NormalisePacketName(const std::string& name, const std::string& packet) const;
  void Dispatch(const std::string& prefix, const std::string& packet);
  // The waiting packets of one kind at start (interrupted conversions
  // deleted, files being written left out).
  std::vector<std::string> WaitingPackets(const std::string& prefix);
  void TakeWaitingReceipt(const std::string& file);

  const Parts parts_;
  const std::function<bool()> stopRequested_;
  WriteActivity activity_;
  long long filesHandled_ = 0;
};

}  // namespace kalvento
