// PortScan: finds the FP-550 on the serial ports COM1 to COM12 (ScanPorts).
//
// COM1 is probed first with the clock command (62) straight through the
// printer object's command record; when it cannot be used the scan starts at
// COM2, else at COM1 (a usable COM1 is asked twice: a printer may take the
// first command of a new program for a repeat of another program's last one
// and answer it from memory). Then every port up to COM12 in turn:
//  - a port that does not exist or cannot be opened: skipped silently;
//  - result 0: the printer. Its clock is read from that reply, the customer
//    display asked (IsDisplayConnected, command 62 once more) and the report
//    says "Stampac je na portu: ..."; the scan ends and the port stays open;
//  - 3, 4, 5, 7 (nothing answers): skipped silently;
//  - any other code: "Uredaj na portu: ...\n\nGreska!\n\n" + the code's text,
//    and the scan goes on.
// Nothing found: "Ne postoji komunikacija!\n\n" + the text of the last
// exchange that took place (empty when none did), and one line more naming
// the ports another program holds (the link holds the printer's port while
// it runs) or that this user may not open — otherwise "no communication"
// would be all a technician learns.
//
// A printer lost during the display question has asked the application to
// terminate; the scan then reports the failure for that port and says so in
// its result, and the program ends.
//
// Port names map to devices through the machine settings' [Ports] section
// (MachineSettings::PortDevice). No printer log is written. Borrows
// everything it is given; they must outlive it. Not thread-safe; one scan at
// a time, on the thread that owns the printer object.
#pragma once

#include <string>
#include <vector>

#include "MachineSettings.h"
#include "Operator.h"
#include "P00_fp.h"
#include "TtySerialLine.h"

namespace kalvento {

// Where the scan's findings go: the tool's message boxes, or standard output.
class ScanReport {
 public:
  virtual ~ScanReport() = default;
  // The printer was found (an information box); returns once it was seen.
  virtual void Found(const std::string& text) = 0;
  // A port answered badly, or nothing was found (an error box); returns
  // once it was seen.
  virtual void Failure(const std::string& text) = 0;
};

// What happened on one port, in the order the scan asked them.
struct PortAttempt {
  enum class Outcome {
    Missing,   // the port cannot be used (no such device, not a serial line)
    Busy,      // another program holds it
    Refused,   // this user may not open it
    Silent,    // nothing answers (3, 4, 5, 7)
    Faulty,    // something answered badly (any other code)
    Printer,   // the printer answered (0)
  };
  std::string port;
  Outcome outcome = Outcome::Missing;
  int error = 0;  // the result code of the exchange, 0 when none took place

  bool operator==(const PortAttempt&) const = default;
};

struct ScanResult {
  std::string printerPort;  // "COM3"; empty when the printer was not found
  bool printerLost = false;  // lost during the display question
  std::vector<PortAttempt> attempts;

  bool Found() const { return !printerPort.empty() && !printerLost; }
};

class PortScan {
 public:
  static constexpr int kLastPort = 12;

  // `line` is the line under the printer object's port; the scan closes it
  // and points it at each port's device in turn.
  PortScan(TFormFP& printer, TtySerialLine& line, const MachineSettings& machine, const TerminateRequest& terminate,
           ScanReport& report);

  ScanResult ScanPorts();

  // "dd.mm.yyyy hh:nn:ss"
  static std::string FormatClock(const LocalTime& t);

 private:
  // Closes the line and points it at the device of `port`.
  void SelectPort(const std::string& port);
  // Runs 62 on the selected port; the outcome, and the exchange's error text
  // in `text` when one took place.
  PortAttempt Probe(const std::string& port, std::string& text);
  std::string FoundText(const std::string& port);
  static std::string UnreachableLines(const std::vector<PortAttempt>& attempts);

  TFormFP& printer_;
  TtySerialLine& line_;
  const MachineSettings& machine_;
  const TerminateRequest& terminate_;
  ScanReport& report_;
};

}  // namespace kalvento
