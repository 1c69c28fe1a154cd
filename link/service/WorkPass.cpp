#include "WorkPass.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "AnswerWriter.h"
#include "P00_util.h"
#include "P31_bon.h"

namespace kalvento {
namespace {

// Answers of requests the pass could not, or may not, carry out.
const std::string kNotClaimed = "Zahtev nije izvrsen: link ne moze da preuzme file ";
const std::string kNotRemoved = "Zahtev nije izvrsen: link ne moze da ukloni file ";
const std::string kNotAFile = "Zahtev nije izvrsen: nije obican file: ";
const std::string kNameTooLong = "Zahtev nije izvrsen: ime file-a je predugo za link (";
const std::string kSeveralUnfinished = "Racun nije stampan: vise nedovrsenih racuna pri pokretanju linka";
const std::string kTextInterrupted = "Stampa teksta je prekinuta zaustavljanjem linka; tekst nije ponovo stampan";
const std::string kCommandInterrupted =
    "Komanda je prekinuta zaustavljanjem linka i nije ponovljena; proverite da li je izvrsena";

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string Reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// True when `request`, claimed as `claimPath`, has an answer in `answerFolder`
// written since the claim was made: the run that claimed it answered it and
// was stopped before the claim went. The claim's change time is the instant
// of the rename that made it; an older answer of that name answered an
// earlier file of the same name.
bool AnsweredSinceClaim(const std::string& claimPath, const std::string& request, const std::string& answerFolder) {
  struct stat claim {};
  if (answerFolder.empty() || ::lstat(claimPath.c_str(), &claim) != 0) return false;
  for (const bool ok : {true, false}) {
    struct stat answer {};
    if (::lstat((answerFolder + "/" + AnswerName(request, ok)).c_str(), &answer) == 0 && S_ISREG(answer.st_mode) &&
        Nanoseconds(answer.st_mtim) >= Nanoseconds(claim.st_ctim)) {
      return true;
    }
  }
  return false;
}

}  // namespace

WorkPass::WorkPass(const Parts& parts, std::function<bool()> stopRequested, WriteActivity::Method strongest)
    : parts_(parts), stopRequested_(std::move(stopRequested)), activity_(strongest) {}

std::string WorkPass::Inbound() const { return parts_.settings.GetToFPDir(); }

namespace {

// Reports the end of a pass however it ends.
class IdleAtEnd {
 public:
  explicit IdleAtEnd(StatusReport* status) : status_(status) {}
  ~IdleAtEnd() {
    if (status_ != nullptr) status_->Idle();
  }
  IdleAtEnd(const IdleAtEnd&) = delete;
  IdleAtEnd& operator=(const IdleAtEnd&) = delete;

 private:
  StatusReport* const status_;
};

}  // namespace

void WorkPass::Run() {
  const IdleAtEnd idleAtEnd(status_);
  // Amounts are always read and written with "." and no thousands separator
  // here, whatever the locale: nothing to set before the pass.
  // The pass's selects commit with the write after them: the link is the
  // database's only writer, so what they read cannot change meanwhile.
  const StatementGroup statements(parts_.connection);
  // What an earlier receipt left (an answer owed, a receipt the printer or
  // the database would not let finish) is taken up again first.
  parts_.work.FinishUnfinishedReceipt();
  const std::string in = Inbound();
  WaitingFiles waiting;
  std::vector<std::string> notFiles;
  const std::vector<std::string> entries = ScanInbound(in, activity_, &waiting, &notFiles);
  if (status_ != nullptr) status_->Waiting(std::move(waiting));
  ForgetChangedRefusals();
  // Named like requests, but nothing the link may read: each is answered
  // once and left where it is; none holds up the files after it.
  for (const std::string& name : notFiles) {
    if (!AnsweredBefore(name)) Refuse(name, kNotAFile + in + "/" + name);
  }
  for (const std::string& entry : entries) {
    if (beforeEachFile_) beforeEachFile_();
    if (parts_.terminate.Requested() || (stopRequested_ && stopRequested_())) return;
    const std::string name = KindPrefix(entry).empty() ? entry.substr(1) : entry;
    // Refused before and unchanged since: not work under way, so the status
    // does not show it as such for ever.
    if (AnsweredBefore(name)) continue;
    if (!ClaimFits(name)) {
      // It could never be claimed, so never acted on: answered once, then
      // taken out of the folder, where it would only look like work waiting.
      if (Refuse(name, kNameTooLong + std::to_string(name.size()) + " bajtova): " + in + "/" + name)) {
        DeleteFileNamed(in + "/" + name);
      }
      continue;
    }
    const std::string prefix = KindPrefix(name);
    const std::string packet = PacketName(name);
    const std::string claimedPacket = in + "/" + ClaimedName(packet);
    if (status_ != nullptr) status_->Working(name);

    if (!HasPacketExtension(name)) {
      if (!Claim(name, name)) continue;
      const std::string claimedIncoming = in + "/" + ClaimedName(name);
      if (ReopenedForWriting(claimedIncoming, name)) return;
      try {
        parts_.convert.Convert(claimedIncoming, in + "/" + name).SaveFile(claimedPacket);
      } catch (const std::exception& failure) {
        DeleteFileNamed(claimedPacket);
        // Answered before the file goes: a stop or an answer that cannot be
        // written in between leaves the claimed file, which the next start
        // puts back, converts and answers again; never neither.
        parts_.answers.WriteAnswer(name, failure.what(), false);
        DeleteFileNamed(claimedIncoming);
        return;
      }
      // The packet is handed over only once the file it was made from is
      // gone: a stop in between then finds the file, never both.
      if (!DeleteFileNamed(claimedIncoming)) {
        const int error = errno;
        DeleteFileNamed(claimedPacket);
        Refuse(name, kNotRemoved + in + "/" + name + Reason(error));
        continue;
      }
    } else if (!Claim(name, packet)) {
      continue;
    } else if (ReopenedForWriting(claimedPacket, name)) {
      return;
    }
    Dispatch(prefix, packet, claimedPacket);
    // An article file that waits has been put back by its handler; any other
    // request is done once handled, and must not look unfinished to the next
    // start (which would take it up again).
    if (prefix != "ART-" && Exists(claimedPacket)) SetAside(packet);
  }
}

bool WorkPass::ReopenedForWriting(const std::string& claimed, const std::string& found) {
  // The scan saw the file finished, but its producer may have opened it
  // again since (to rewrite it) and the claim took it with the writer still
  // there: it goes back and waits, with everything after it, for a pass
  // that finds it finished.
  if (!activity_.Writing(claimed)) return false;
  const std::string back = Inbound() + "/" + found;
  if (const int error = RenameWithoutReplacing(claimed, back); error != 0) {
    // A new file of that name came meanwhile; the claim waits for the next
    // start, which takes it up as an unfinished request.
    parts_.linkLog.Write("Ne mogu da vratim " + back + Reason(error));
  }
  return true;
}

void WorkPass::SetAside(const std::string& packet) {
  const std::string in = Inbound();
  const std::string claimed = in + "/" + ClaimedName(packet);
  if (DeleteFileNamed(claimed)) return;
  const int error = RenameWithoutReplacing(claimed, in + "/." + packet + ".done");
  parts_.linkLog.Write("Ne mogu da obrisem " + claimed +
                       (error == 0 ? std::string(" (ostavljen kao ." + packet + ".done)") : Reason(error)));
}

bool WorkPass::Claim(const std::string& found, const std::string& request) {
  const int error = ClaimRequest(Inbound(), found, request);
  if (error == 0) return true;
  // Gone since the scan (its producer took it back): nothing to answer.
  if (error != ENOENT) Refuse(found, kNotClaimed + Inbound() + "/" + found + Reason(error));
  return false;
}

std::optional<WorkPass::FileStamp> WorkPass::StampOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::int64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool WorkPass::AnsweredBefore(const std::string& found) const {
  const auto known = refused_.find(found);
  return known != refused_.end() && StampOf(Inbound() + "/" + found) == known->second;
}

bool WorkPass::Refuse(const std::string& found, const std::string& text) {
  const std::optional<FileStamp> stamp = StampOf(Inbound() + "/" + found);
  const auto known = refused_.find(found);
  if (stamp && known != refused_.end() && known->second == *stamp) return false;  // answered before
  bool answered = false;
  try {
    parts_.answers.WriteAnswer(found, text, false);
    answered = true;
    if (AnswerNameShortened(found, false)) {
      parts_.linkLog.Write("Odgovor na " + found + " je upisan kao " + AnswerName(found, false));
    }
  } catch (const std::exception& failure) {
    parts_.linkLog.Write(text + " - " + failure.what());
  }
  if (stamp) refused_[found] = *stamp;
  return answered;
}

void WorkPass::ForgetChangedRefusals() {
  const std::string in = Inbound();
  std::erase_if(refused_, [&](const auto& entry) { return StampOf(in + "/" + entry.first) != entry.second; });
}

void WorkPass::Dispatch(const std::string& prefix, const std::string& packet, const std::string& source) {
  ++filesHandled_;
  if (prefix == "ABC_") {
    parts_.work.HandleReceiptFile(packet, source);
    parts_.commonLink.CheckFiscalized(false);
  } else if (prefix == "ART-") {
    parts_.handlers.HandleArticleFile(packet, source);
  } else if (prefix == "TXT_") {
    parts_.handlers.HandleTextFile(packet, source);
  } else if (prefix == "CMD_") {
    parts_.handlers.HandleCommandFile(packet, source);
  }
}

void WorkPass::AnswerThenDrop(const std::string& request, const std::string& claim, const std::string& text) {
  try {
    parts_.answers.WriteAnswer(request, text, false);
  } catch (const std::exception& failure) {
    // The claim stays: the next start answers it, never carries it out.
    parts_.linkLog.Write(request + " " + text + " - " + failure.what());
    return;
  }
  DeleteFileNamed(claim);
}

void WorkPass::StartupRecovery() {
  const std::string in = Inbound();
  const std::string answerFolder = parts_.settings.GetFromFPDir();
  // A request answered and stopped before its claim went is done: another
  // answer would contradict the first (a command answered ".ok" and then
  // ".err"), and a repeat would carry it out twice.
  for (const std::string& claim : ClaimsIn(in)) {
    const std::string request = RequestOfClaim(claim);
    if (!AnsweredSinceClaim(in + "/" + claim, request, answerFolder)) continue;
    if (!HasPacketExtension(request)) DeleteFileNamed(in + "/" + ClaimedName(PacketName(request)));
    DeleteFileNamed(in + "/" + claim);
  }

  // A claimed incoming file was stopped in its conversion, before anything
  // was handed over: the packet made so far goes, the file goes back.
  for (const std::string& claim : ClaimsIn(in)) {
    const std::string request = RequestOfClaim(claim);
    if (HasPacketExtension(request)) continue;
    DeleteFileNamed(in + "/" + ClaimedName(PacketName(request)));
    if (const int error = RenameWithoutReplacing(in + "/" + claim, in + "/" + request); error != 0) {
      parts_.linkLog.Write("Ne mogu da vratim " + in + "/" + request + Reason(error));
    }
  }

  std::vector<std::pair<std::string, std::string>> receipts;  // request, claimed path
  for (const std::string& claim : ClaimsIn(in)) {
    const std::string request = RequestOfClaim(claim);
    if (!HasPacketExtension(request)) continue;  // could not be put back
    const std::string path = in + "/" + claim;
    const std::string prefix = KindPrefix(request);
    if (prefix == "ABC_") {
      receipts.emplace_back(request, path);
    } else if (prefix == "TXT_") {
      // An unfinished non-fiscal text is not printed again after a restart.
      AnswerThenDrop(request, path, kTextInterrupted);
    } else if (prefix == "CMD_") {
      // It may have been carried out (a deposit, a Z report): never twice.
      AnswerThenDrop(request, path, kCommandInterrupted);
    } else if (prefix == "ART-") {
      // Adding, replacing and deleting known articles may be repeated.
      if (const int error = RenameWithoutReplacing(path, in + "/" + request); error != 0) {
        parts_.linkLog.Write("Ne mogu da vratim " + in + "/" + request + Reason(error));
      }
    }
  }
  try {
    parts_.fp.CloseNonFiscalReceipt();
  } catch (const std::exception&) {
    // None was open.
  }

  if (receipts.size() == 1) {
    TakeClaimedReceipt(receipts.front().first, receipts.front().second);
  } else {
    // None of several can be told to be the interrupted one: none is
    // printed, and each producer hears so.
    for (const auto& [request, path] : receipts) AnswerThenDrop(request, path, kSeveralUnfinished);
  }

  // The receipt the stop interrupted is finished, the answers owed are
  // written, and lines left unprinted are printed from the beginning.
  parts_.work.RecoverReceipt();
}

void WorkPass::TakeClaimedReceipt(const std::string& request, const std::string& path) {
  Bon& bon = parts_.work.Receipt();
  try {
    if (!bon.LinesEmpty()) {
      bon.LoadFileNameFromLines();
      if (bon.ReceiptFile == request) {
        // Loaded just before the stop, not yet deleted: curr_abc has it.
        DeleteFileNamed(path);
        return;
      }
      // The receipt in curr_abc is finished first; the claimed file was
      // never loaded nor answered, so it goes back as new work for the
      // first pass.
      if (const int error = RenameWithoutReplacing(path, Inbound() + "/" + request); error != 0) {
        parts_.answers.WriteAnswer(request, kNotClaimed + path + Reason(error), false);
        DeleteFileNamed(path);
      }
      return;
    }
    parts_.work.LoadReceiptFile(request, path);
  } catch (const std::exception& failure) {
    // Its producer hears why before the claim goes (loading may have
    // deleted it already).
    parts_.linkLog.Write(request + " " + failure.what());
    parts_.answers.WriteAnswer(request, failure.what(), false);
    DeleteFileNamed(path);
  }
}

}  // namespace kalvento
