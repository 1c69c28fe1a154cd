// ImportantMessages: how the link shows its important messages.
//
// ShowMsg(n) shows catalogue text n captioned "MSG - " + (n + 1000);
// ShowText(text) shows any text (a printer or database failure) captioned
// "MSG - 9999". Both first write the whole text into the link log, on one
// line (LogLine);
// message 3 (paper out) also leaves the marker file NoPaper.err with the time
// in the answer folder before the operator is asked, so the point-of-sale
// program knows why printing stopped. The Operator then presents it and the
// call returns once it has been dealt with (see Operator).
//
// It is also the printer object's way to the operator (paper out: message 3,
// a lost printer at start: message 1, failures: ShowText).
// Writing the log line or the marker file never reports an error.
// Borrows everything it is given; all of it must outlive it. Not thread-safe.
#pragma once

#include <string>

#include "Clock.h"
#include "Operator.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "P00_log.h"
#include "P00_msg.h"

namespace kalvento {

class ImportantMessages final : public FPOperator {
 public:
  static constexpr int kDatabaseUnreadable = 0;
  static constexpr int kPrinterLost = 1;
  static constexpr int kDisplayCable = 2;
  static constexpr int kPaperOut = 3;
  static constexpr int kTimeDifference = 4;
  static constexpr int kNotFiscalised = 6;
  static constexpr int kBooksDiffer = 63;
  static constexpr int kOtherTerminal = 64;
  // The caption number of a text that is not from the catalogue.
  static constexpr int kTextCaptionNumber = 9999;

  ImportantMessages(const Msg& catalogue, Operator& presenter, const Log& linkLog, const IniLink& settings,
                    const Clock& clock = DefaultClock());

  void ShowMsg(int n);
  // Catalogue text n followed by an empty line and `detail` (what the
  // message is about: a day, a terminal), captioned as ShowMsg(n). Work
  // goes on after message 63 (a close whose books differ); the others wait
  // as ShowMsg does.
  void ShowMsg(int n, const std::string& detail);
  void ShowText(const std::string& text) override;

  void PaperOut() override { ShowMsg(kPaperOut); }
  void CommunicationLost() override { ShowMsg(kPrinterLost); }

  // "MSG - " followed by n + 1000.
  static std::string Caption(int n);
  // The whole text on one line: each run of line breaks becomes one blank
  // (a blank already there stays the only one), trailing blanks go.
  static std::string LogLine(const std::string& text);

 private:
  void WritePaperMarker() const;

  const Msg* const catalogue_;
  Operator* const presenter_;
  const Log* const linkLog_;
  const IniLink* const settings_;
  const Clock* const clock_;
};

}  // namespace kalvento
