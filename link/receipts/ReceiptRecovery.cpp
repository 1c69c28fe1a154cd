// The recovery of the work form (TFormLnkWork, declared in P30_lnkwork.h):
// a receipt interrupted by a stop, a lost printer or a failing database is
// brought to its end, and every receipt file that reached curr_abc is
// answered once.
#include "P30_lnkwork.h"

#include <QCoreApplication>
#include <algorithm>

#include "OwedAnswers.h"
#include "P00_util.h"
#include "P31_bon.h"

namespace kalvento {
namespace {

// The longest pause between two tries to finish a receipt.
constexpr std::chrono::milliseconds kLongestRetryPause{60000};

constexpr const char* kNotPrinted = "Racun nije stampan: prethodni racun nije zavrsen (videti LINK_log.txt)";
constexpr const char* kGaveWay = "Racun nije stampan: rad na njemu je prekinut";
constexpr const char* kNotFinished = "Prekinuti racun nije zavrsen: ";

void ProcessPendingEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

void TFormLnkWork::RecoverReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  // Archived before the stop, never answered.
  WriteOwedAnswers();
  try {
    bon.Recover();
  } catch (const std::exception& failure) {
    services.LinkLog.Write(kNotFinished + std::string(failure.what()));
    ProcessPendingEvents();
    // Owed to the point-of-sale program whatever the printer does.
    WriteOwedAnswers();
    if (services.Terminate.Requested()) {
      // Left as it is for the next start.
      WriteAnswer("Comm.err", failure.what(), false);
      return;
    }
    throw LinkError(kNotFinished + std::string(failure.what()));
  }
  WriteOwedAnswers();
  PrintLeftLines();
}

void TFormLnkWork::FinishUnfinishedReceipt() {
  if (!receipt_) return;
  Bon& bon = *receipt_;
  if (bon.AnswersMayBeOwed()) WriteOwedAnswers();
  if (!bon.Unfinished()) {
    retryPause_ = std::chrono::milliseconds::zero();
    return;
  }
  const ReceiptServices& services = bon.Services();
  const auto now = services.Time.Monotonic();
  if (now < nextRetry_) return;
  try {
    bon.Finish(std::nullopt);
  } catch (const std::exception& failure) {
    services.LinkLog.Write(kNotFinished + std::string(failure.what()));
    ProcessPendingEvents();
    if (services.Terminate.Requested()) {
      WriteAnswer("Comm.err", failure.what(), false);
      return;
    }
  }
  WriteOwedAnswers();
  if (bon.Unfinished()) {
    retryPause_ = retryPause_ == std::chrono::milliseconds::zero() ? firstRetryPause_
                                                                   : std::min(retryPause_ * 2, kLongestRetryPause);
    nextRetry_ = now + retryPause_;
    return;
  }
  retryPause_ = std::chrono::milliseconds::zero();
  PrintLeftLines();
}

void TFormLnkWork::PrintLeftLines() {
  Bon& bon = Receipt();
  if (bon.Unfinished() || bon.LinesEmpty() || bon.ReceiptStarted()) return;
  bon.LoadFileNameFromLines();
  HandleReceiptFile("");
}

void TFormLnkWork::FinishEarlierReceipt(const std::string& file) {
  Bon& bon = Receipt();
  const bool newFile = !file.empty();
  WriteOwedAnswers();
  // Between receipts nothing is left: no receipt open on the printer, the
  // current tables empty (a reprint keeps its own lines).
  const auto quiet = [&] { return !bon.Unfinished() && !bon.ArchivePending() && (!newFile || bon.LinesEmpty()); };
  if (quiet()) return;
  try {
    bon.Finish(std::nullopt);
  } catch (const std::exception& failure) {
    bon.Services().LinkLog.Write(kNotFinished + std::string(failure.what()));
    ProcessPendingEvents();
  }
  // An earlier file whose lines no receipt carries gives way to the new one.
  if (newFile && !bon.Unfinished() && !bon.LinesEmpty()) bon.Refuse(kGaveWay);
  WriteOwedAnswers();
  if (!quiet()) throw LinkError(kNotPrinted);
}

void TFormLnkWork::WriteOwedAnswers() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  std::vector<OwedAnswer> owed;
  try {
    owed = ReadOwedAnswers(services.Connection);
  } catch (const std::exception& failure) {
    services.LinkLog.Write(failure.what());
    return;
  }
  bool cleared = true;
  for (const OwedAnswer& answer : owed) {
    const std::string name = AnswerName(answer.file, answer.ok);
    const bool fresh = !writtenNotCleared_.contains(name);
    if (fresh) {
      WriteAnswer(answer.file, answer.text, answer.ok);
      writtenNotCleared_.insert(name);
    }
    try {
      ClearOwedAnswer(services.Connection, answer.file);
      writtenNotCleared_.erase(name);
    } catch (const std::exception& failure) {
      // Written once; its row goes at a later try (or the next start writes
      // the same answer again).
      if (fresh) services.LinkLog.Write(answer.file + " " + failure.what());
      cleared = false;
    }
  }
  bon.SetAnswersMayBeOwed(!cleared);
}

}  // namespace kalvento
