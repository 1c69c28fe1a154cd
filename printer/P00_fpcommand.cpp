#include "P00_fpcommand.h"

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

std::string Hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

}  // namespace

FPCommand00::FPCommand00(PrinterPort& port, const Clock& clock) : PrinterLog(clock), port_(&port) {}

FPCommand00& FPCommand00::Execute(int command, std::string_view data) {
  Command = command;
  Data.assign(data);
  SerialLine& line = port_->Line();
  if (!line.IsOpen()) line.Open();
  Transmit();
  if (Error == 0) ApplyStatusRules();
  if (Error != 0 && Command != kCloseNonFiscalCommand) PrinterLog.Write(LogText());
  return *this;
}

void FPCommand00::ApplyStatusRules() {
  // Paper first: a printer without paper cannot print the display warning either.
  if (StatusBit(kPaperByte, kNoPaperBit)) {
    Error = StatusBit(kPaperByte, kNoJournalBit) ? 98 : 99;
  } else if (StatusBit(kGeneralByte, kSummaryErrorBit)) {
    Error = StatusBit(kGeneralByte, kDisplayMissingBit) ? 97 : 100;
  }
}

namespace {

// Commands 48 ("op;password,till") and 102 ("op,password,name") carry the
// operator password; the log is read by anyone at the till, so the password
// is written as "****".
std::string DataForLog(int command, const std::string& data) {
  std::size_t begin = std::string::npos;
  if (command == 48) begin = data.find(';');
  if (command == 102) begin = data.find(',');
  if (begin == std::string::npos) return data;
  const std::size_t end = data.find(',', begin + 1);
  return data.substr(0, begin + 1) + "****" + (end == std::string::npos ? std::string() : data.substr(end));
}

}  // namespace

std::string FPCommand00::LogText() const {
  std::string text = "; ";
  for (const std::uint8_t byte : Status) text += Hex2(byte);
  text += " ; S=" + std::to_string(Command) + " \"" + DataForLog(Command, Data) + "\"; R=" + std::to_string(ReplyCommand) + " \"" + Reply +
          "\"; e=" + std::to_string(Error) + "; s=" + std::to_string(Seq) + "; l=" + std::to_string(Length);
  return text;
}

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

int FPCommand00::StatusBit(int i, int j) const {
  if (j < 0 || j > 5) return 0;
  return (StatusByte(i) >> j) & 1;
}

std::string FPCommand00::ErrorText() {
  switch (Error) {
    case 0:
      Message.clear();
      return Message;
    case 1:
      Message = "Zadata komanda (" + std::to_string(Command) + ") je van opsega!";
      break;
    case 2:
      Message = "Zadato previse podataka!";
      break;
    case 3:
      Message = "Stampac se ne javlja - proverite stampac i kabl!";
      break;
    case 4:
      Message = "Stampac javlja greske u komunikaciji - proverite kabl!";
      break;
    case 5:
    case 7:
      Message = "Stampac je prestao da se javlja - proverite stampac i kabl!";
      break;
    case 6:
      Message = "Stampac je vratio duzinu " + std::to_string(Length) + " - van opsega!";
      break;
    case 8:
      Message = "Stampac vraca nekonzistentne podatke!";
      break;
    case 97:
      Message = "Povezite Display za kupca sa Stampacem!";
      break;
    case 98:
      Message = "Nema JOURNAL papira!";
      break;
    case 99:
      Message = "Nema BON papira!";
      break;
    case 100:
      Message = "Greska 100!";
      break;
    default:
      Message = "Nepoznata greska (" + std::to_string(Error) + ")!";
      break;
  }
  Message += "\n\nStatus: ";
  for (const std::uint8_t byte : Status) Message += Hex2(byte);
  return Message;
}

}  // namespace kalvento
