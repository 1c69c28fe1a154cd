/*
 * Wires the link's long-lived objects together in one private constructor, which both public ones
 * reach. A null line pointer means the context builds its own port from the settings; otherwise it
 * wraps the caller's line. Either way port_ ends up pointing at an object the context owns.
 */
#include "LinkContext.h"

namespace kalvento {

LinkContext::LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, const Clock& clock,
                         PortOpening opening)
    : LinkContext(std::move(machine), std::move(presenter), nullptr, clock, opening) {}

LinkContext::LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, SerialLine& line,
                         const Clock& clock)
    : LinkContext(std::move(machine), std::move(presenter), &line, clock, PortOpening::AtConstruction) {}

LinkContext::LinkContext(MachineSettings machine, std::unique_ptr<Operator> presenter, SerialLine* line,
                         const Clock& clock, PortOpening opening)
    : clock_(&clock),
      machine_(std::move(machine)),
      ini_(machine_),
      linkLog_(clock),
      presenter_(std::move(presenter)),
      important_(messages_, *presenter_, linkLog_, ini_, clock) {
  messages_.SetLanguage(ini_.Language());
  linkLog_.FileName = ini_.LogsDir() + "/LINK_log.txt";
  // Read before a port is built, so unusable printer settings throw before a device is opened.
  FPSettings printerSettings = FPSettings::FromMachine(machine_);
  if (line != nullptr) {
    ownPort_ = std::make_unique<PrinterPort>(*line);
    port_ = ownPort_.get();
  } else {
    fpDef_ = std::make_unique<TFormFPDef>(ini_, machine_, opening);
    port_ = &fpDef_->Port();
  }
  // Needs port_ set; the settings are moved away here.
  fp_ = std::make_unique<TFormFP>(*port_, important_, terminate_, std::move(printerSettings), clock);
  fp_->CommandRecord.PrinterLog.FileName = ini_.LogsDir() + "/FP550_log.txt";
}

}  // namespace kalvento
