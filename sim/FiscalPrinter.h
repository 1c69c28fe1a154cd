// FiscalPrinter: the simulated FP-550's command set, independent of how the
// bytes of a request arrive.
//
// Execute(command, data) runs one request against a PrinterState and gives the
// reply text, the six status bytes, whether the memory changed (the owner then
// saves the state file) and how many lines were printed (for the printing
// time). A refused command changes nothing and sets the summary error bit,
// with #InvalidCmd when the command is not allowed now (or unknown) and
// #SyntaxError when its data is malformed or out of range. Status bits for
// paper, display, clock, open receipts and the fiscalised flag are set in
// every reply from the state.
//
// Every executed request and everything printed is appended to the Journal.
// Borrowed state, journal and clock must outlive the printer. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "FrameCodec.h"
#include "Journal.h"
#include "PrinterState.h"

namespace kalvento::sim {

struct CommandResult {
  std::string reply;  // printer bytes, fields separated by ","
  StatusBytes status{};
  bool refused = false;
  bool changed = false;  // the printer's memory changed
  int printedLines = 0;  // lines that went to paper
};

// "Refuse command C at its k-th occurrence" (optionally only requests whose
// data starts with a prefix). Fires once.
struct RefusalRule {
  int command = 0;
  int occurrence = 1;
  std::string dataPrefix;  // printer bytes
  int seen = 0;
};

class FiscalPrinter {
 public:
  FiscalPrinter(PrinterState& state, Journal& journal, const Clock& clock);
  FiscalPrinter(const FiscalPrinter&) = delete;
  FiscalPrinter& operator=(const FiscalPrinter&) = delete;

  // Runs one request. `seq` only goes into the journal (-1: not known).
  CommandResult Execute(int command, std::string_view data, int seq = -1);

  void AddRefusalRule(RefusalRule rule) { rules_.push_back(std::move(rule)); }
  void ClearRefusalRules() { rules_.clear(); }
  const std::vector<RefusalRule>& RefusalRules() const { return rules_; }

  // On the printer's own keys, not through the line: the Z report (as 69
  // "0"), and a fiscal receipt of one line of `amount` hundredths in the
  // first active tax group, paid in cash (as another program or the
  // keyboard would print it). False, and nothing done, while a receipt is
  // open. The journal marks both "by_hand".
  bool ZReportByHand();
  bool ReceiptByHand(std::int64_t amount);

  // The printer's clock as command 62 gives it: "DD-MM-YY HH:MM:SS".
  std::string ClockText() const;

  PrinterState& State() { return state_; }
  const PrinterState& State() const { return state_; }

  // Status bytes of the printer's current condition, without a refusal.
  StatusBytes CurrentStatus() const;

 private:
  enum class Refusal { None, Plain, InvalidCmd, Syntax };
  struct Outcome {
    Refusal refusal = Refusal::None;
    std::string reply;
    bool changed = false;
    int printedLines = 0;
  };
  static Outcome Refuse(Refusal why) { return {why, {}, false, 0}; }

  Outcome Dispatch(int command, std::string_view data);
  bool RefusedByRule(int command, std::string_view data);
  StatusBytes StatusFor(Refusal refusal) const;
  int HeaderLineCount() const;

  Outcome ClearDisplay();
  Outcome DisplayLine(std::string& line, std::string_view data);
  Outcome OpenNonFiscal();
  Outcome CloseNonFiscal();
  Outcome PrintNonFiscalLine(std::string_view data);
  Outcome SetHeaderLine(std::string_view data);
  Outcome OpenFiscal(std::string_view data);
  Outcome Sell(std::string_view data);
  Outcome Pay(std::string_view data);
  Outcome CloseFiscal();
  Outcome ShiftClock(std::string_view data);
  Outcome DailyReport(std::string_view data);
  Outcome CashInOut(std::string_view data);
  Outcome PeriodReport(int command, std::string_view data);
  Outcome TaxSettings(std::string_view data);
  Outcome Diagnostics();
  Outcome SetCashier(std::string_view data);
  Outcome ReceiptInfo();
  Outcome ReceiptStatus();
  Outcome OpenDrawer(std::string_view data);
  Outcome Articles(std::string_view data);
  Outcome ArticlesSold();

  PrinterState& state_;
  Journal& journal_;
  const Clock& clock_;
  std::vector<RefusalRule> rules_;
};

// True for the commands that run while paper is out (they print nothing).
bool RunsWithoutPaper(int command, std::string_view data);

}  // namespace kalvento::sim
