// LinkContext: the link service's process-wide objects, owned in one place.
//
// Built once at start and handed by reference to whatever needs one of its
// parts, so a test can build a whole link in a temporary folder. Construction
// order is the start-up order: settings (LINK.INI normalised), catalogue
// language, logs, the printer's serial line and port, the printer object.
//
// Construction throws SerialPortError when the printer's port cannot be
// opened, FPSettingsError when the printer settings are unusable.
// GUI thread only; not copyable.
#pragma once

#include <memory>

#include "Clock.h"
#include "ImportantMessages.h"
#include "MachineSettings.h"
#include "Operator.h"
#include "P00_fp.h"
#include "P00_fpdef.h"
#include "P00_inilink.h"
#include "P00_log.h"
#include "P00_msg.h"

namespace kalvento {

class LinkContext {
 public:
  // The printer on the port LINK.INI names, opened now or left to the caller
  // (TFormFPDef).
  LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, const Clock& clock = DefaultClock(),
              PortOpening opening = PortOpening::AtConstruction);
  // The printer on a line the caller owns (tests, tools); it must outlive the context.
  LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, SerialLine& line,
              const Clock& clock = DefaultClock());
  LinkContext(const LinkContext&) = delete;
  LinkContext& operator=(const LinkContext&) = delete;

  const Clock& Time() const { return *clock_; }
  const MachineSettings& Machine() const { return machine_; }
  IniLink& Ini() { return ini_; }
  Msg& Messages() { return messages_; }
  Log& LinkLog() { return linkLog_; }
  Operator& Presenter() { return *presenter_; }
  ImportantMessages& Important() { return important_; }
  TerminateRequest& Terminate() { return terminate_; }
  PrinterPort& Port() { return *port_; }
  TFormFP& FP() { return *fp_; }

 private:
  LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, SerialLine* line, const Clock& clock,
              PortOpening opening);

  const Clock* const clock_;
  MachineSettings machine_;
  IniLink ini_;
  Msg messages_;
  Log linkLog_;
  std::unique_ptr<Operator> presenter_;
  ImportantMessages important_;
  TerminateRequest terminate_;
  std::unique_ptr<TFormFPDef> fpDef_;     // when the link opens its own port
  std::unique_ptr<PrinterPort> ownPort_;  // when the line was handed in
  PrinterPort* port_ = nullptr;
  std::unique_ptr<TFormFP> fp_;
};

}  // namespace kalvento
