// TFormFP: the printer object, every FP-550 operation the system uses by name.
//
// Plain operations send one command through RunCommand and throw
// FPCommandError, whose text is the command's title, a line break and the
// operator's text of the result code. Paper out never reaches the caller: the
// operator is asked to change the paper and the command is sent again (a new
// command with a new sequence number) until it goes through or fails
// otherwise. A lost printer (codes 3, 4, 5, 7) also asks the application to
// terminate before the exception leaves.
//
// Checks and readers run one plain operation, show a failure to the operator
// and return a default (GetFirmware alone lets the exception pass).
//
// Texts: operations that take a human text (display lines, non-fiscal lines,
// header lines, the cashier's name) take UTF-8 and send it in the ANSI code
// page; operations that take protocol data send the caller's bytes unchanged
// (the caller converts article names itself, next to raw tax letters).
//
// After an operation the reply stays in CommandRecord until the next command.
// One per program; borrows the port, the operator and the terminate request,
// which must outlive it. Not thread-safe and not re-entrant.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Clock.h"
#include "Currency.h"
#include "MachineSettings.h"
#include "Operator.h"
#include "P00_fpcommand.h"

namespace kalvento {

// A printer command that failed; what() is the text for the operator.
class FPCommandError : public std::runtime_error {
 public:
  FPCommandError(const std::string& text, int error) : std::runtime_error(text), error_(error) {}
  // The command's result code (the record's Error).
  int Error() const { return error_; }

 private:
  int error_;
};

// A reply field that should hold a number and does not.
class FPReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A printer setting of the machine settings that cannot be used.
class FPSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the printer object speaks to the operator; the host program decides
// what is shown and how (the link: its catalogue and important-message window
// through an Operator).
class FPOperator {
 public:
  virtual ~FPOperator() = default;
  // The printer is out of paper; returns when the command may be sent again.
  virtual void PaperOut() = 0;
  // The printer does not answer (at the first contact, or it stopped
  // answering); the program will end.
  virtual void CommunicationLost() = 0;
  // A failed check or reader: shows the text and returns once it was seen.
  virtual void ShowText(const std::string& text) = 0;
};

struct FPSettings {
  static constexpr const char* kDefaultOperatorPassword = "4719";

  // Operator number 1's password, four digits.
  std::string OperatorPassword = kDefaultOperatorPassword;
  // Code page of the texts sent to the printer.
  std::string CodePage = "CP1250";

  // [Printer] OperatorPassword (default "4719") and [Kalvento] AnsiCodePage.
  // Throws FPSettingsError when the password is set but not four digits.
  static FPSettings FromMachine(const MachineSettings& machine);
};

class TFormFP {
 public:
  // Width of a non-fiscal text line.
  static constexpr int kLineWidth = 30;
  // The cashier's name is cut to what the printer keeps.
  static constexpr int kOperatorNameLength = 24;

  TFormFP(PrinterPort& port, FPOperator& messages, TerminateRequest& terminate, FPSettings settings = {},
          const Clock& clock = DefaultClock());
  TFormFP(const TFormFP&) = delete;
  TFormFP& operator=(const TFormFP&) = delete;

  const FPSettings& Settings() const { return settings_; }

  // Runs one command; throws FPCommandError as described above. A
  // SerialPortError of the line passes through unchanged.
  void RunCommand(int number, std::string_view data, const std::string& title);

  // Plain operations (command number in brackets). They throw FPCommandError.
  void OpenFiscalReceipt();                                                // 48 "1;<password>,1"
  void SellItem(std::string_view data);                                    // 52
  void StornoItem(std::string_view data);                                  // 52
  void Payment(std::string_view data);                                     // 53
  void CloseFiscalReceipt();                                               // 56
  void ClearDisplay();                                                     // 33
  void DisplayUpperLine(std::string_view text);                            // 47, UTF-8 text
  void DisplayLowerLine(std::string_view text);                            // 35, UTF-8 text
  void OpenNonFiscalReceipt();                                             // 38
  void PrintNonFiscalLine(std::string_view left, std::string_view right);  // 42, UTF-8 texts
  void CloseNonFiscalReceipt();                                            // 39
  void SetHeaderLine(int line, std::string_view text);                     // 43, UTF-8 text
  void SetOperatorName(std::string_view name);                             // 102, UTF-8, first 24 characters
  void OpenDrawer(std::string_view data);                                  // 106
  void Deposit(std::string_view data);                                     // 70
  void ShiftClock(std::string_view data);                                  // 60
  void Beep();                                                             // 80
  void CloseDay();                                                         // 69 "0A"
  void PrintXReport(std::string_view data);                                // 69
  void PrintTaxReport(std::string_view from, std::string_view to);         // 50
  void PrintPeriodicReport(std::string_view from, std::string_view to);    // 79
  void PrintArticlesSold(char option);                                     // 111
  void ProgramArticle(std::string_view data);                              // 107
  void ReadArticleInfo();                                                  // 107 "I"
  void ReadStatus();                                                       // 74 "W"
  void ReadClock();                                                        // 62
  void ReadDiagnostics();                                                  // 90 "1"
  void ReadTaxNumber();                                                    // 99
  void ReadTaxSettings();                                                  // 83
  void ReadReceiptStatus();                                                // 76 "T"
  void ReadReceiptInfo();                                                  // 103

  // First contact at start-up: command 62 straight through the record. A lost
  // printer tells the operator, asks the application to terminate and throws
  // FPCommandError with the code's text alone; any other outcome is ignored.
  void ProbePrinter();

  // Tells the operator that the printer is lost (message 1 of the link),
  // once per process however many operations find it so.
  void TellLost();

  // Checks and readers: a failure is shown to the operator, then the default;
  // once the printer is lost (termination requested), the lost printer is
  // told instead (TellLost).
  bool CheckFirmware();           // one of the accepted firmware texts; false
  bool CheckDateTimeSet();        // printer clock set; false
  bool IsFiscalized();            // status byte 5 bit 3; false
  bool IsDisplayConnected();      // status byte 0 bit 3 clear; failures are silent
  LocalTime GetDateTime();        // the printer's clock; the zero LocalTime{}
  std::string GetFirmware();      // "firmware,checksum"; throws like a plain operation
  std::string GetDeviceNumber();  // reply field 4; empty
  std::string GetTaxNumber();     // first 9 characters of field 0; empty
  std::string GetTaxGroups();     // reply field 1 of 83; "000000000"
  int GetArticleCount();          // programmed PLUs; -1
  // 1 idle, 2 a receipt closed since the last day close, 3 a receipt open
  // without payment, 4 a receipt open with payment; 0 on failure. Sets
  // ReceiptItems, ReceiptAmount and ReceiptPaid; throws FPReplyError when an
  // amount field is not a number.
  int GetReceiptState();
  bool IsReceiptIdle();  // GetReceiptState() == 1

  // The printer's clock in the reply of command 62 ("dd-mm-yy hh:nn:ss",
  // read as "%d-%d-%d %d:%d:%d", the year plus 2000); the zero LocalTime{}
  // when it holds no six numbers or they form no valid date and time.
  static LocalTime ParseDateTime(std::string_view reply);
  // left, blanks up to 30 characters, right; longer texts are not cut.
  static std::string FormatTextLine(std::string_view left, std::string_view right);
  // The printer's one-byte (Windows-1251) letter of tax group 0..8; 'E' otherwise.
  static char TaxGroupLetter(int index);
  // Leading decimal digits with an optional sign; 0 without digits.
  static int ReplyInt(std::string_view field);

  // Fields of the printer object.
  std::int32_t LastNumber = 0;
  std::string LastData;
  FPCommand00 CommandRecord;
  std::int32_t ReceiptItems = 0;
  Currency ReceiptAmount;
  Currency ReceiptPaid;
  // Filled at link start-up from GetTaxGroups().
  std::string TaxGroups;

 private:
  std::string ToPrinterText(std::string_view utf8) const;
  // Runs a plain operation and shows its failure; false when it failed.
  template <typename Operation>
  bool RunShowingFailure(Operation operation);

  FPSettings settings_;
  FPOperator* const messages_;
  TerminateRequest* const terminate_;
  bool lostTold_ = false;
};

}  // namespace kalvento
