/*
 * Turns named operations into numbered printer commands, and replies into checks and values. The
 * named operations go through RunCommand, which repeats a command while the paper is out and
 * throws on other failures. Checks and readers run one of them, mostly under RunShowingFailure,
 * then take fields or status bits from CommandRecord; the next command replaces that reply, so
 * values must be taken out first. The terminate request links the error paths: RunCommand and
 * ProbePrinter raise it for a lost printer, and RunShowingFailure reads it to choose which message
 * the operator gets.
 */
#include "P00_fp.h"

#include <array>
#include <limits>

#include "CodePage.h"

namespace kalvento {
namespace {

// Titles of the commands that identify the operator: a refusal there is almost
// always a password that was changed on the printer.
constexpr const char* kPasswordHint =
    "\n\nVerovatno u stampacu sifra kasira NIJE '4719'!\n\nPozovite servisera da uradi reset i vrati sifru na "
    "'4719'!\n";

// CheckFirmware compares these for equality with the first kFirmwareLength characters of the
// diagnostics reply, so each entry must be exactly 24 characters long: a shorter or longer one
// would never match.
constexpr std::array<std::string_view, 3> kAcceptedFirmware = {
    "1.22SR 09NOV03 1230,BB78",
    "1.50SR 26JUL04 1000,BA46",
    "2.00SR 21MAY08 1330,AC2A",
};
constexpr std::size_t kFirmwareLength = 24;

// GetTaxGroups answers this when the settings cannot be read: nine characters, as many as the
// groups 0 to 8 that TaxGroupLetter knows.
constexpr const char* kNoTaxGroups = "000000000";

// UTF-8 bytes of the form 10xxxxxx continue a character begun earlier. "č" is 0xC4 0x8D: the first
// byte masks to 0xC0 and counts as a character, the second masks to 0x80 and does not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters (not bytes) of a UTF-8 text.
int CharacterCount(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) {
    if (!IsContinuationByte(c)) ++count;
  }
  return count;
}

// The first `characters` characters of a UTF-8 text.
std::string_view CharacterPrefix(std::string_view utf8, int characters) {
  int seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (IsContinuationByte(utf8[i])) continue;
    // Stops at the first byte of the character after the wanted ones, so a multi-byte character is
    // never split: for "Žika" and 1 the cut falls at byte 2, after both bytes of "Ž". Shorter
    // texts come back whole.
    if (seen == characters) return utf8.substr(0, i);
    ++seen;
  }
  return utf8;
}

// ASCII digits only, whatever the locale; unlike std::isdigit it is also defined for negative char
// values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "%d" as scanf does: blanks, an optional sign, at least one digit.
bool ScanInt(std::string_view text, std::size_t& at, int& value) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !IsDigit(text[at])) return false;
  long long number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    number = number * 10 + (text[at++] - '0');
    // Checked after each digit, so the long long cannot overflow however long the digit run is. On
    // failure `value` keeps its old content, but `at` may already have moved.
    if (number > std::numeric_limits<int>::max()) return false;
  }
  value = static_cast<int>(negative ? -number : number);
  return true;
}

bool ScanLiteral(std::string_view text, std::size_t& at, char literal) {
  if (at >= text.size() || text[at] != literal) return false;
  ++at;
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12, as it indexes the table unchecked; ParseDateTime tests the month before it
// calls this.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A money field of a reply, in hundredths.
Currency HundredthsField(const std::string& field) {
  const auto value = Currency::Parse(field);
  if (!value) throw FPReplyError("'" + field + "' nije ispravan broj");
  // Dividing the units by 100 moves the decimal point two places: the field "12345" parses as
  // 12345 and is returned as 123.45.
  return Currency::FromUnits(value->Units() / 100);
}

}  // namespace

FPSettings FPSettings::FromMachine(const MachineSettings& machine) {
  FPSettings settings;
  settings.CodePage = machine.AnsiCodePage();
  // A missing or empty setting keeps the default password. A set one must be four ASCII digits,
  // because commands 48 and 102 place it between separators in their data.
  if (std::string password = machine.Value("Printer", "OperatorPassword"); !password.empty()) {
    bool fourDigits = password.size() == 4;
    for (const char c : password) fourDigits = fourDigits && IsDigit(c);
    if (!fourDigits) {
      throw FPSettingsError("Sifra kasira u podesavanjima ([Printer] OperatorPassword) mora imati tacno 4 cifre!");
    }
    settings.OperatorPassword = std::move(password);
  }
  return settings;
}

TFormFP::TFormFP(PrinterPort& port, FPOperator& messages, TerminateRequest& terminate, FPSettings settings,
                 const Clock& clock)
    : CommandRecord(port, clock), settings_(std::move(settings)), messages_(&messages), terminate_(&terminate) {}

// LastNumber and LastData hold the command for the retries, so every repeat sends the same bytes.
// Only result code 0 returns normally.
void TFormFP::RunCommand(int number, std::string_view data, const std::string& title) {
  LastNumber = number;
  LastData = std::string(data);
  CommandRecord.Execute(LastNumber, LastData);
  if (CommandRecord.Error == 0) return;
  if (IsPaperOut(CommandRecord.Error)) {
    // Sent again as a new command (new sequence number): the printer must
    // not take it for a repeat of the one it refused.
    do {
      // There is no limit on the retries: the loop ends only when the result is something other
      // than paper out. PaperOut therefore has to wait for the operator, or the command would be
      // repeated without pause.
      messages_->PaperOut();
      CommandRecord.Execute(LastNumber, LastData);
    } while (IsPaperOut(CommandRecord.Error));
    if (CommandRecord.Error == 0) return;
  }
  // Requested before the throw, because RunShowingFailure's handler checks Requested() to tell a
  // lost printer from an ordinary failure.
  if (IsCommunicationLost(CommandRecord.Error)) terminate_->Request();
  throw FPCommandError(title + "\n" + CommandRecord.ErrorText(), CommandRecord.Error);
}

std::string TFormFP::ToPrinterText(std::string_view utf8) const { return Utf8ToCodePage(utf8, settings_.CodePage); }

void TFormFP::OpenFiscalReceipt() {
  RunCommand(48, "1;" + settings_.OperatorPassword + ",1",
             std::string("Komanda 48 - Otvaranje racuna") + kPasswordHint);
}
void TFormFP::SellItem(std::string_view data) { RunCommand(52, data, "Komanda 52 - Prodaja artikla"); }
void TFormFP::StornoItem(std::string_view data) { RunCommand(52, data, "Komanda 52 - Storno"); }
void TFormFP::Payment(std::string_view data) { RunCommand(53, data, "Komanda 53 - Placanje"); }
void TFormFP::CloseFiscalReceipt() { RunCommand(56, "", "Komanda 56 - Zatvaranje racuna"); }
void TFormFP::ClearDisplay() { RunCommand(33, "", "Komanda 33 - Brisanje displeja"); }
void TFormFP::DisplayUpperLine(std::string_view text) {
  RunCommand(47, ToPrinterText(text), "Komanda 47 - Display gore");
}
void TFormFP::DisplayLowerLine(std::string_view text) {
  RunCommand(35, ToPrinterText(text), "Komanda 35 - Display dole");
}
void TFormFP::OpenNonFiscalReceipt() { RunCommand(38, "", "Komanda 38 - Otvaranje nefiskalnog racuna"); }
void TFormFP::PrintNonFiscalLine(std::string_view left, std::string_view right) {
  RunCommand(42, ToPrinterText(FormatTextLine(left, right)), "Komanda 42 - Stampa nefiskalnog teksta");
}
void TFormFP::CloseNonFiscalReceipt() { RunCommand(39, "", "Komanda 39 - Zatvaranje nefiskalnog racuna"); }
void TFormFP::SetHeaderLine(int line, std::string_view text) {
  RunCommand(43, std::to_string(line) + ToPrinterText(text), "Komanda 43 - Podesavanje zaglavlja");
}
void TFormFP::SetOperatorName(std::string_view name) {
  // The name is cut while still UTF-8, so the limit counts characters, not bytes, and the
  // conversion gets no half character.
  RunCommand(102, "1," + settings_.OperatorPassword + "," + ToPrinterText(CharacterPrefix(name, kOperatorNameLength)),
             std::string("Komanda 102 - Promena imena kasira") + kPasswordHint);
}
void TFormFP::OpenDrawer(std::string_view data) { RunCommand(106, data, "Komanda 106 - Otvaranje fioke"); }
void TFormFP::Deposit(std::string_view data) { RunCommand(70, data, "Komanda 70 - Depozit"); }
void TFormFP::ShiftClock(std::string_view data) { RunCommand(60, data, "Komanda 60 - Pomeranje vremena za 1 sat"); }
void TFormFP::Beep() { RunCommand(80, "", "Komanda 80 - Zvucni signal"); }
void TFormFP::CloseDay() { RunCommand(69, "0A", "Komanda 69 - Zatvaranje dana neuspesno"); }
void TFormFP::PrintXReport(std::string_view data) {
  RunCommand(69, data, "Komanda 69 - Stampa preseka stanja " + std::string(data));
}
void TFormFP::PrintTaxReport(std::string_view from, std::string_view to) {
  RunCommand(50, std::string(from) + "," + std::string(to), "Komanda 50 - Izvestaj porezi u periodu");
}
void TFormFP::PrintPeriodicReport(std::string_view from, std::string_view to) {
  RunCommand(79, std::string(from) + "," + std::string(to), "Komanda 79 - Periodican izvestaj");
}
void TFormFP::PrintArticlesSold(char option) {
  RunCommand(111, std::string(1, option), "Komanda 111 - Artikli prodati u danu");
}
void TFormFP::ProgramArticle(std::string_view data) { RunCommand(107, data, "Komanda 107 - Dupli naziv"); }
void TFormFP::ReadArticleInfo() { RunCommand(107, "I", "Komanda 107I"); }
void TFormFP::ReadStatus() { RunCommand(74, "W", "Komanda 74"); }
void TFormFP::ReadClock() { RunCommand(62, "", "Komanda 62"); }
void TFormFP::ReadDiagnostics() { RunCommand(90, "1", "Komanda 90"); }
void TFormFP::ReadTaxNumber() { RunCommand(99, "", "Komanda 99"); }
void TFormFP::ReadTaxSettings() { RunCommand(83, "", "Komanda 83"); }
void TFormFP::ReadReceiptStatus() { RunCommand(76, "T", "Komanda 76"); }
void TFormFP::ReadReceiptInfo() { RunCommand(103, "", "Komanda 103"); }

// Goes past RunCommand on purpose of its contract: paper out does not start the retry loop here,
// and LastNumber and LastData stay as they were.
void TFormFP::ProbePrinter() {
  CommandRecord.Execute(62, "");
  if (!IsCommunicationLost(CommandRecord.Error)) return;
  TellLost();
  terminate_->Request();
  throw FPCommandError(CommandRecord.ErrorText(), CommandRecord.Error);
}

void TFormFP::TellLost() {
  if (lostTold_) return;
  // Set before the message is shown, so a call arriving while the message is still up returns at
  // once instead of telling it twice.
  lostTold_ = true;
  messages_->CommunicationLost();
}

// Takes a pointer to a member operation without arguments. True means the command succeeded and
// CommandRecord holds its reply; after false, callers return their default without reading the
// record.
template <typename Operation>
bool TFormFP::RunShowingFailure(Operation operation) {
  try {
    (this->*operation)();
    return true;
  } catch (const std::exception& failure) {
    // A lost printer is told as such, once (the program is ending); any
    // other failure, the port's own errors too, is shown: a check never
    // stops the caller.
    if (terminate_->Requested()) {
      TellLost();
    } else {
      messages_->ShowText(failure.what());
    }
    return false;
  }
}

bool TFormFP::CheckFirmware() {
  if (!RunShowingFailure(&TFormFP::ReadDiagnostics)) return false;
  // Covers the first two reply fields with the comma between them, the same text GetFirmware
  // assembles. A shorter reply is taken whole and simply fails the comparison.
  const std::string firmware = CommandRecord.Reply.substr(0, kFirmwareLength);
  for (const std::string_view accepted : kAcceptedFirmware) {
    if (firmware == accepted) return true;
  }
  messages_->ShowText("Pogresan firmware: " + firmware);
  return false;
}

bool TFormFP::CheckDateTimeSet() {
  if (!RunShowingFailure(&TFormFP::ReadClock)) return false;
  // A set bit means the clock was never set, so the command itself can succeed and the check still
  // fail.
  if (CommandRecord.StatusBit(0, 2) != 0) {
    messages_->ShowText("FP Date and Time has not been set!\n\nCall fiscal service!");
    return false;
  }
  return true;
}

bool TFormFP::IsFiscalized() {
  return RunShowingFailure(&TFormFP::ReadDiagnostics) && CommandRecord.StatusBit(5, 3) != 0;
}

bool TFormFP::IsDisplayConnected() {
  try {
    ReadClock();
  } catch (const std::exception&) {
    // Whatever went wrong, the status bits of the last reply decide; after a
    // failed exchange they are all clear.
  }
  // A set bit means no display, so the clear bits after a failed exchange read as connected. A
  // lost printer still raises the terminate request, inside RunCommand, but no message is shown
  // from here.
  return CommandRecord.StatusBit(0, 3) == 0;
}

LocalTime TFormFP::GetDateTime() {
  if (!RunShowingFailure(&TFormFP::ReadClock)) return {};
  return ParseDateTime(CommandRecord.Reply);
}

LocalTime TFormFP::ParseDateTime(std::string_view reply) {
  std::size_t at = 0;
  LocalTime t;
  // No literal is needed between year and hour, since ScanInt skips blanks: "31-12-07 23:59:58"
  // gives day 31, month 12, year 7, then 23, 59 and 58. Text after the seconds is ignored.
  const bool complete = ScanInt(reply, at, t.day) && ScanLiteral(reply, at, '-') && ScanInt(reply, at, t.month) &&
                        ScanLiteral(reply, at, '-') && ScanInt(reply, at, t.year) && ScanInt(reply, at, t.hour) &&
                        ScanLiteral(reply, at, ':') && ScanInt(reply, at, t.minute) && ScanLiteral(reply, at, ':') &&
                        ScanInt(reply, at, t.second);
  if (!complete) return {};
  t.year += 2000;
  // The month range must stand before the DaysInMonth call: && stops at a bad month, which would
  // otherwise index outside the day table.
  const bool validDate = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.year >= 1 && t.year <= 9999 &&
                         t.day <= DaysInMonth(t.year, t.month);
  const bool validTime =
      t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
  if (!validDate || !validTime) return {};
  t.millisecond = 0;
  return t;
}

std::string TFormFP::GetFirmware() {
  ReadDiagnostics();
  return CommandRecord.ReplyField(0) + "," + CommandRecord.ReplyField(1);
}

std::string TFormFP::GetDeviceNumber() {
  if (!RunShowingFailure(&TFormFP::ReadDiagnostics)) return {};
  return CommandRecord.ReplyField(4);
}

std::string TFormFP::GetTaxNumber() {
  if (!RunShowingFailure(&TFormFP::ReadTaxNumber)) return {};
  return CommandRecord.ReplyField(0).substr(0, 9);
}

std::string TFormFP::GetTaxGroups() {
  if (!RunShowingFailure(&TFormFP::ReadTaxSettings)) return kNoTaxGroups;
  return CommandRecord.ReplyField(1);
}

int TFormFP::GetArticleCount() {
  if (!RunShowingFailure(&TFormFP::ReadArticleInfo)) return -1;
  return ReplyInt(CommandRecord.ReplyField(2));
}

// Failures of the two commands are shown and give 0, but a bad amount field throws FPReplyError to
// the caller, also through IsReceiptIdle. By then ReceiptItems is already updated.
int TFormFP::GetReceiptState() {
  if (!RunShowingFailure(&TFormFP::ReadReceiptStatus)) return 0;
  // Taken out before the switch, since ReadReceiptInfo below replaces the reply.
  ReceiptItems = ReplyInt(CommandRecord.ReplyField(1));
  ReceiptAmount = HundredthsField(CommandRecord.ReplyField(2));
  ReceiptPaid = HundredthsField(CommandRecord.ReplyField(3));
  switch (ReplyInt(CommandRecord.ReplyField(0))) {
    case 0:
      // With field 0 at 0, items and both amounts at zero give 1; 3 items with 15000 and 15000
      // give 2.
      return ReceiptItems == 0 && ReceiptAmount.IsZero() && ReceiptPaid.IsZero() ? 1 : 2;
    case 1:
      if (!RunShowingFailure(&TFormFP::ReadReceiptInfo)) return 0;
      // Field 0 now belongs to the reply of command 103, not 76.
      return ReplyInt(CommandRecord.ReplyField(0)) == 1 ? 3 : 4;
    default:
      return 0;
  }
}

bool TFormFP::IsReceiptIdle() { return GetReceiptState() == 1; }

std::string TFormFP::FormatTextLine(std::string_view left, std::string_view right) {
  // Counted in characters, because "č" takes two bytes in UTF-8 but one column in print. Texts of
  // 6 and 8 characters get 16 blanks; at 30 or more together they join without a blank.
  const int blanks = kLineWidth - CharacterCount(left) - CharacterCount(right);
  std::string line(left);
  if (blanks > 0) line.append(static_cast<std::size_t>(blanks), ' ');
  line.append(right);
  return line;
}

char TFormFP::TaxGroupLetter(int index) {
  // А Г Д Ђ Е Ж И Ј К in Windows-1251, as the printer names its groups.
  static constexpr unsigned char kLetters[] = {0xC0, 0xC3, 0xC4, 0x80, 0xC5, 0xC6, 0xC8, 0xA3, 0xCA};
  if (index < 0 || index >= static_cast<int>(sizeof kLetters)) return 'E';
  return static_cast<char>(kLetters[index]);
}

// More lenient than ScanInt: it skips no blanks, stops at the first non-digit and never fails.
// "12AB" gives 12, an empty field 0, and "99999999999" is held at 2147483647.
int TFormFP::ReplyInt(std::string_view field) {
  std::size_t at = 0;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  long long number = 0;
  while (at < field.size() && IsDigit(field[at])) {
    // Beyond int the printer has sent nonsense; keep the largest value.
    if (number <= std::numeric_limits<int>::max()) number = number * 10 + (field[at] - '0');
    ++at;
  }
  if (number > std::numeric_limits<int>::max()) number = std::numeric_limits<int>::max();
  return static_cast<int>(negative ? -number : number);
}

}  // namespace kalvento
