// Simulator: one simulated FP-550 with its memory, journal, state file and
// control channel, independent of the pseudo-terminal that carries its bytes.
//
// It owns the PrinterState (loaded from the state file when one exists), the
// Journal, the FiscalPrinter and the PrinterLink, writes the state file after
// every command that changed the printer's memory (atomically: a temporary
// file renamed over the old one, so a kill at any moment leaves the old or the
// new state, never half of one), and answers control requests.
//
// Control requests are JSON objects; see sim/README.md for every member.
// Control() never throws: a bad request is answered {"ok":false,"error":...}
// and changes nothing.
// Not thread-safe: the program calls it from its one event loop.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Clock.h"
#include "FiscalPrinter.h"
#include "Journal.h"
#include "PrinterLink.h"
#include "PrinterState.h"

namespace kalvento::sim {

// Raised when the state file exists but cannot be read, or cannot be written.
class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SimulatorOptions {
  std::string statePath;    // empty: the memory lives only as long as the process
  std::string journalPath;  // empty: the journal is kept in memory
};

class Simulator {
 public:
  // Loads the state file when it exists (throws StateFileError when it is
  // unreadable: a printer never silently forgets its memory). `clock` must
  // outlive the simulator.
  Simulator(const SimulatorOptions& options, const Clock& clock);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  PrinterLink& Link() { return *link_; }
  FiscalPrinter& Printer() { return *printer_; }
  PrinterState& State() { return state_; }
  Journal& GetJournal() { return *journal_; }

  // Applies one control request and gives the answer object.
  Json Control(const Json& request);
  // Parses one line of the control channel and answers it.
  std::string ControlLine(const std::string& line);

  // Writes the state file now (no-op without a path). Throws StateFileError.
  void SaveState();

  // The whole state plus the injected faults, as {"query":"state"} gives it.
  Json StateDump() const;
  // Where the line stood idle between commands, by pair, as {"query":"gaps"}
  // gives it (LineGaps).
  Json GapsDump() const;

 private:
  void SaveStateReporting();

  SimulatorOptions options_;
  PrinterState state_;
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<FiscalPrinter> printer_;
  std::unique_ptr<PrinterLink> link_;
};

// Reads a state file; nullopt when it does not exist. Throws StateFileError.
std::optional<PrinterState> LoadStateFile(const std::string& path);
// Writes a state file through a temporary file and a rename. Throws StateFileError.
void SaveStateFile(const std::string& path, const PrinterState& state);

}  // namespace kalvento::sim
