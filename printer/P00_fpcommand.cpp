#include "P00_fpcommand.h"

#include <algorithm>
#include <cstdio>

namespace kalvento {
namespace {

// Status bits the record itself tests (byte, bit).
constexpr int kGeneralByte = 0;
constexpr int kSummaryErrorBit = 5;
constexpr int kDisplayMissingBit = 3;
constexpr int kPaperByte = 2;
constexpr int kNoPaperBit = 0;
constexpr int kNoJournalBit = 2;

// Replies split into at most this many fields; the last keeps the rest.
constexpr int kMaxReplyFields = 20;

// The command that closes a non-fiscal receipt; its failures stay out of the
// printer log.
constexpr int kCloseNonFiscalCommand = 39;

// The mask keeps the value to two digits, so the text and its terminator always fit the three-byte
// buffer.
std::string Hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

}  // namespace

FPCommand00::FPCommand00(PrinterPort& port, const Clock& clock) : PrinterLog(clock), port_(&port), clock_(&clock) {}

void PrinterPort::AddObserver(ExchangeObserver& observer) { observers_.push_back(&observer); }

void PrinterPort::LineLost(const SerialPortError& failure) {
  if (stayLost_) lost_ = failure;
  if (lineLost_) lineLost_(failure);
}

void PrinterPort::RunDuringNextRead(std::function<void()> job) {
  FinishDeferredWork();
  job_ = std::move(job);
}

void PrinterPort::FinishDeferredWork() {
  if (job_) {
    // Taken out first: the job may itself reach a point that finishes
    // deferred work (a database statement), which must not run it again.
    const std::function<void()> job = std::move(job_);
    job_ = nullptr;
    job();
  }
  if (jobFailure_) {
    const std::exception_ptr failure = jobFailure_;
    jobFailure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void PrinterPort::RunDeferredWork() {
  if (!job_) return;
  const std::function<void()> job = std::move(job_);
  job_ = nullptr;
  try {
    job();
  } catch (...) {
    jobFailure_ = std::current_exception();
  }
}

void PrinterPort::RemoveObserver(const ExchangeObserver& observer) { std::erase(observers_, &observer); }

// Observers are called in the order they were added, and an exception from one does not keep the
// later ones from being called.
void PrinterPort::Report(const FPCommand00& record, std::chrono::milliseconds took) const {
  for (ExchangeObserver* const observer : observers_) {
    try {
      observer->Exchanged(record, took);
    } catch (...) {
      // Watching the exchange must never change its outcome.
    }
  }
}

FPCommand00& FPCommand00::Execute(int command, std::string_view data) {
  Command = command;
  Data.assign(data);
  // What the printer is about to be asked to change may depend on the work
  // handed to the port: done (or its failure thrown) before the request goes.
  if (!ChangesNothingInPrinter(command)) port_->FinishDeferredWork();
  SerialLine& line = port_->Line();
  const auto began = clock_->Monotonic();
  if (const SerialPortError* lost = port_->Lost()) throw *lost;
  try {
    if (!line.IsOpen()) line.Open();
    Transmit();
  } catch (const SerialPortError& failure) {
    // The device went away under the command: let go of it, so a replugged
    // adapter can be opened afresh by whoever opens it next.
    line.Close();
    port_->LineLost(failure);
    throw;
  }
  if (Error == 0) ApplyStatusRules();
  if (Error != 0 && Command != kCloseNonFiscalCommand) PrinterLog.Write(LogText());
  port_->Report(*this, std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Monotonic() - began));
  return *this;
}

void FPCommand00::ApplyStatusRules() {
  // Paper first: a printer without paper cannot print the display warning either.
  if (StatusBit(kPaperByte, kNoPaperBit)) {
    // The journal bit counts only together with the no-paper bit: status byte 2 of 0x05 gives 98,
    // 0x01 gives 99, and 0x04 alone does not reach this line.
    Error = StatusBit(kPaperByte, kNoJournalBit) ? 98 : 99;
  } else if (StatusBit(kGeneralByte, kSummaryErrorBit)) {
    Error = StatusBit(kGeneralByte, kDisplayMissingBit) ? 97 : 100;
  }
}

// Commands 48 ("op;password,till") and 102 ("op,password,name") carry the
// operator password; the logs are read by anyone at the till, so the password
// is written as "****".
std::string MaskedData(int command, const std::string& data) {
  // npos marks a command without a password. For command 48, "1;pw,1" becomes "1;****,1"; the
  // fixed mask also hides the password's length.
  std::size_t begin = std::string::npos;
  if (command == 48) begin = data.find(';');
  if (command == 102) begin = data.find(',');
  if (begin == std::string::npos) return data;
  const std::size_t end = data.find(',', begin + 1);
  return data.substr(0, begin + 1) + "****" + (end == std::string::npos ? std::string() : data.substr(end));
}

std::string FPCommand00::LogText() const {
  std::string text = "; ";
  for (const std::uint8_t byte : Status) text += Hex2(byte);
  text += " ; S=" + std::to_string(Command) + " \"" + MaskedData(Command, Data) +
          "\"; R=" + std::to_string(ReplyCommand) + " \"" + Reply + "\"; e=" + std::to_string(Error) +
          "; s=" + std::to_string(Seq) + "; l=" + std::to_string(Length);
  return text;
}

// Walks k commas from the start without building a list. With the reply "a,,c", field 1 is empty
// and so is field 3, so a caller cannot tell an empty field from an absent one.
std::string FPCommand00::ReplyField(int k) const {
  if (k < 0 || k >= kMaxReplyFields) return {};
  std::size_t begin = 0;
  for (int field = 0; field < k; ++field) {
    const std::size_t comma = Reply.find(',', begin);
    if (comma == std::string::npos) return {};
    begin = comma + 1;
  }
  if (k == kMaxReplyFields - 1) return Reply.substr(begin);
  const std::size_t comma = Reply.find(',', begin);
  return Reply.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
}

int FPCommand00::StatusByte(int i) const {
  if (i < 0 || i >= static_cast<int>(Status.size())) return 0;
  return Status[static_cast<std::size_t>(i)] & 0x3F;
}

// An index out of range reads as a clear bit, not as an error.
int FPCommand00::StatusBit(int i, int j) const {
  if (j < 0 || j > 5) return 0;
  return (StatusByte(i) >> j) & 1;
}

std::string FPCommand00::OperatorText() const {
  switch (Error) {
    case 0:
      return {};
    case 1:
      return "Zadata komanda (" + std::to_string(Command) + ") je van opsega!";
    case 2:
      return "Zadato previse podataka!";
    case 3:
      return "Stampac se ne javlja - proverite stampac i kabl!";
    case 4:
      return "Stampac javlja greske u komunikaciji - proverite kabl!";
    case 5:
    case 7:
      return "Stampac je prestao da se javlja - proverite stampac i kabl!";
    case 6:
      return "Stampac je vratio duzinu " + std::to_string(Length) + " - van opsega!";
    case 8:
      return "Stampac vraca nekonzistentne podatke!";
    case 97:
      return "Povezite Display za kupca sa Stampacem!";
    case 98:
      return "Nema JOURNAL papira!";
    case 99:
      return "Nema BON papira!";
    case 100:
      return "Greska 100!";
    default:
      return "Nepoznata greska (" + std::to_string(Error) + ")!";
  }
}

// After a transport failure the suffix is twelve zeros, since Status is filled only from a
// validated reply.
std::string FPCommand00::ErrorText() {
  Message = OperatorText();
  if (Error == 0) return Message;
  Message += "\n\nStatus: ";
  for (const std::uint8_t byte : Status) Message += Hex2(byte);
  return Message;
}

}  // namespace kalvento
