#include "LinkStatus.h"

#include <unistd.h>

#include <algorithm>

#include "AsciiText.h"
#include "InboundQueue.h"
#include "KalventoVersion.h"
#include "StatusNames.h"

namespace kalvento {
namespace {

// Commands whose replies the status reads.
constexpr int kOpenFiscalReceipt = 48;
// Sent at start in case a non-fiscal receipt was left open; refused when
// none was, which is no error (the printer log leaves it out too).
constexpr int kCloseNonFiscalReceipt = 39;
constexpr int kCloseFiscalReceipt = 56;
constexpr int kDiagnostics = 90;
// The Z report: the printer's day is closed once it succeeds.
constexpr int kDayClose = 69;

// Status bits the status shows in words (byte, bit).
constexpr int kReceiptByte = 2;
constexpr int kFiscalReceiptOpenBit = 3;
constexpr int kNonFiscalOpenBit = 5;
constexpr int kFiscalByte = 5;
constexpr int kFiscalisedBit = 3;

std::int64_t EpochNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool IsReceiptFile(const std::string& file) {
  if (file.size() < 4) return false;
  return AsciiUpper(std::string_view(file).substr(0, 4)) == "ABC_";
}

std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

}  // namespace

std::string RequestKindOf(const std::string& file) {
  std::string prefix = file.substr(0, 4);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (prefix == "ABC_") return "receipt";
  if (prefix == "ART-") return "article";
  if (prefix == "TXT_") return "text";
  if (prefix == "CMD_") return "command";
  return "other";
}

LinkStatus::LinkStatus(StatusPublisher& publisher, FolderSource inbound, std::string port, std::string device,
                       const Clock& clock)
    : publisher_(&publisher), inbound_(std::move(inbound)), clock_(&clock) {
  status_.version = kKalventoVersion;
  status_.pid = ::getpid();
  status_.started = Stamp();
  status_.printer.port = std::move(port);
  status_.printer.device = std::move(device);
  status_.stateSince = status_.started;
  status_.stateSinceEpoch = EpochNow();
  status_.startedEpoch = status_.stateSinceEpoch;
  // Every kind is there from the start, so a counter that never moved still shows.
  for (const char* kind : {"receipt", "article", "text", "command", "other"}) status_.counters.errorsByKind[kind] = 0;
  Publish();
}

std::string LinkStatus::Stamp() const { return FormatLogStamp(clock_->Now()); }

bool LinkStatus::InFault() const {
  return status_.state == link_state::kWaitingForPaper || status_.state == link_state::kPrinterLost;
}

void LinkStatus::SetListener(Listener listener) {
  listener_ = std::move(listener);
  if (listener_) listener_(status_);
}

void LinkStatus::SetState(const std::string& state, bool urgent) {
  if (status_.state == state) return;
  status_.state = state;
  status_.stateSince = Stamp();
  status_.stateSinceEpoch = EpochNow();
  Changed(urgent);
}

void LinkStatus::Changed(bool urgent) {
  dirty_ = true;
  if (urgent || clock_->Monotonic() - lastPublished_ >= kMinInterval) Publish();
}

void LinkStatus::Flush() {
  const auto sinceLast = clock_->Monotonic() - lastPublished_;
  if ((dirty_ && sinceLast >= kMinInterval) || sinceLast >= kRefreshInterval) Publish();
}

void LinkStatus::DayFigures(long long receipts, Currency total) {
  status_.day = {true, receipts, total};
  Changed(false);
}

void LinkStatus::Publish() {
  const std::int64_t now = EpochNow();
  status_.written = Stamp();
  status_.writtenEpoch = now;
  try {
    const std::string folder = inbound_ ? inbound_() : std::string();
    status_.queue = waiting_ ? waiting_->Queue(folder, now) : CountWaiting(folder, now);
    publisher_->Publish(status_);
    if (listener_) listener_(status_);
  } catch (...) {
    // The status is a window on the link, never a reason for it to fail.
  }
  dirty_ = false;
  lastPublished_ = clock_->Monotonic();
}

void LinkStatus::Idle() {
  // A lost printer is what the link still has to say until it answers.
  if (status_.state == link_state::kPrinterLost) return;
  status_.file.clear();
  SetState(link_state::kIdle, false);
}

void LinkStatus::Waiting(WaitingFiles files) {
  const bool changed = !waiting_ || waiting_->ByKind() != files.ByKind();
  waiting_ = std::move(files);
  if (changed) Changed(false);
}

void LinkStatus::Arrived(const std::string& name) {
  // Before the first scan every publication counts the folder anyway.
  if (!waiting_) return;
  try {
    if (waiting_->AddFromFolder(inbound_ ? inbound_() : std::string(), name)) Changed(false);
  } catch (...) {
    // Counted by the next scan.
  }
}

void LinkStatus::Working(const std::string& file) {
  if (waiting_) waiting_->Take(file);
  if (status_.state == link_state::kPrinterLost) return;
  status_.file = file;
  RememberProducerName(file);
  // The start of work after idle is written at once: a receipt can be done
  // within one publishing interval, and it must still show.
  SetState(link_state::kWorkingOn + file, status_.state == link_state::kIdle);
}

void LinkStatus::RememberProducerName(const std::string& file) {
  if (!IsReceiptFile(file)) return;
  // Only the receipts under way or owed an answer: a handful at most.
  if (producerNames_.size() >= kRememberedNames) producerNames_.erase(producerNames_.begin());
  producerNames_[Stem(file)] = file;
}

void LinkStatus::Stopping() {
  status_.ended = true;
  if (status_.state == link_state::kPrinterLost) {
    Publish();
    return;
  }
  SetState(link_state::kStopping, true);
  if (dirty_) Publish();
}

void LinkStatus::LineLost(const std::string& text) {
  status_.lastError = {text, Stamp()};
  if (!InFault()) stateBeforeFault_ = status_.state;
  SetState(link_state::kPrinterLost, true);
}

void LinkStatus::WaitingForPort(const std::string& text) {
  if (status_.lastError.text != text) status_.lastError = {text, Stamp()};
  SetState(link_state::kWaitingForPort, true);
  if (dirty_) Publish();
}

void LinkStatus::PortOpened() {
  if (status_.state == link_state::kWaitingForPort) SetState(link_state::kStarting, true);
}

void LinkStatus::Failed(const std::string& text) {
  status_.lastError = {text, Stamp()};
  Changed(false);
}

void LinkStatus::DayClosed(const std::string& zetId, const std::string& closedAt, const std::string& note,
                           bool attention) {
  StatusSnapshot::DayClose& day = status_.lastDayClose;
  day.zetId = zetId;
  day.closedAt = closedAt;
  day.books = note.empty() ? "agree" : "differ";
  day.summary = "day " + zetId + " closed: books " + day.books;
  day.note = note;
  day.attention = !note.empty() && attention;
  Changed(day.attention);
}

void LinkStatus::DayCloseAcknowledged() {
  if (!status_.lastDayClose.attention) return;
  status_.lastDayClose.attention = false;
  Changed(false);
}

void LinkStatus::Answered(const std::string& file, const std::string& text, bool ok) {
  const std::string stamp = Stamp();
  if (!ok) {
    ++status_.counters.errors;
    ++status_.counters.errorsByKind[RequestKindOf(file)];
    status_.lastError = {file + ": " + text, stamp};
  }
  if (IsReceiptFile(file)) {
    // The answer names the packet ("ABC_1.mlx"); the producer dropped the
    // file under the name the state showed ("ABC_1.csv").
    // A receipt may be answered after its pass (an answer owed), or by the
    // next start: the name is remembered by its stem until answered.
    std::string shown = file;
    if (const auto known = producerNames_.find(Stem(file)); known != producerNames_.end()) {
      shown = known->second;
      producerNames_.erase(known);
    }
    status_.lastReceipt = {shown,
                           ok ? receiptNumber_ : std::string(),
                           ok ? fiscalNumber_ : std::string(),
                           ok ? text : std::string(),
                           ok ? "ok" : "err: " + text,
                           stamp,
                           EpochNow()};
    if (ok) {
      ++status_.counters.receipts;
      status_.lastPrintedEpoch = status_.lastReceipt.epoch;
      if (status_.day.known) {
        ++status_.day.receipts;
        // The ".ok" answer is the receipt's total.
        if (const auto total = Currency::Parse(text)) status_.day.total = status_.day.total + *total;
      }
    }
    receiptNumber_.clear();
    fiscalNumber_.clear();
  }
  Changed(false);
}

void LinkStatus::Exchanged(const FPCommand00& record, std::chrono::milliseconds /*took*/) {
  ++status_.counters.commands;
  status_.counters.retries += std::max(0, record.Attempts - 1);
  StatusSnapshot::CommandCounters& command = status_.commands[record.Command];
  ++command.sent;
  command.retries += std::max(0, record.Attempts - 1);
  command.refusals += std::max(0, record.Refusals);
  if (record.Error != 0 && record.Command != kCloseNonFiscalReceipt) ++command.failures[record.Error];
  StatusSnapshot::Printer& printer = status_.printer;
  printer.lastCommand = Stamp();

  // Codes 97..100 came with a reply whose status bits tell why.
  const bool answered = record.Error == 0 || record.Error >= 97;
  if (answered) {
    printer.statusBytes = StatusHex(record.Status);
    printer.statusBits = SetStatusBitNames(record.Status);
    printer.receipt = record.StatusBit(kReceiptByte, kFiscalReceiptOpenBit) ? "fiscal receipt open"
                      : record.StatusBit(kReceiptByte, kNonFiscalOpenBit)   ? "non-fiscal receipt open"
                                                                            : "none";
    printer.fiscalised = record.StatusBit(kFiscalByte, kFiscalisedBit) ? "yes" : "no";
  }
  if (record.Error == 0) {
    if (record.Command == kDiagnostics) printer.firmware = record.ReplyField(0) + "," + record.ReplyField(1);
    if (record.Command == kOpenFiscalReceipt) {
      receiptNumber_.clear();
      fiscalNumber_.clear();
    }
    if (record.Command == kDayClose && status_.day.known) status_.day = {true, 0, Currency()};
    if (record.Command == kCloseFiscalReceipt) {
      receiptNumber_ = record.ReplyField(0);
      fiscalNumber_ = record.ReplyField(1);
    }
  } else if (record.Command != kCloseNonFiscalReceipt) {
    status_.lastError = {"Komanda " + std::to_string(record.Command) + ": " + record.OperatorText(), Stamp()};
  }

  if (IsPaperOut(record.Error)) {
    if (!InFault()) stateBeforeFault_ = status_.state;
    SetState(link_state::kWaitingForPaper, true);
  } else if (IsCommunicationLost(record.Error)) {
    if (!InFault()) stateBeforeFault_ = status_.state;
    SetState(link_state::kPrinterLost, true);
  } else if (answered && InFault()) {
    SetState(stateBeforeFault_.empty() ? std::string(link_state::kIdle) : stateBeforeFault_, true);
  }
  Changed(false);
}

}  // namespace kalvento
