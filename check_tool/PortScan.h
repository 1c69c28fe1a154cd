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
// Before each port the report hears which port is asked and how far the
// scan is (Probing); the closing finding comes with the list of every port
// tried and what answered there (Closing). A probe of a device that answers
// garbage may take minutes (the exchange's bounds); the operator may cancel:
// the line's pump throws ScanCancelled, and the scan closes with kCancelled
// and the list so far.
//
// With the printer found, the report also gives its firmware, whether it is
// fiscalised, its device number and how far its clock is from the PC's.
// ScanOnly() narrows the scan to one port, by name or device path.
//
// Port names map to devices through the machine settings' [Ports] section
// (MachineSettings::PortDevice). No printer log is written. Borrows
// everything it is given; they must outlive it. Not thread-safe; one scan at
// a time, on the thread that owns the printer object.
#pragma once

#include <stdexcept>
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
  // The port about to be asked, the `step`-th of `steps` (COMn is step n;
  // COM1, asked twice, is step 1 both times).
  virtual void Probing(const std::string& port, int step, int steps) {
    static_cast<void>(port), static_cast<void>(step), static_cast<void>(steps);
  }
  // The scan's closing finding (`found`: the printer), with the list of the
  // ports tried and what answered there ("COM1 - ne postoji\n...").
  // Reports that show no list show the finding alone.
  virtual void Closing(bool found, const std::string& text, const std::string& portsTried) {
    static_cast<void>(portsTried);
    if (found) {
      Found(text);
    } else {
      Failure(text);
    }
  }
};

// Thrown from inside a probe (by the line's pump) when the operator cancels
// the scan; the scan ends with kCancelled and the ports tried so far.
class ScanCancelled final : public std::runtime_error {
 public:
  ScanCancelled() : std::runtime_error("scan cancelled") {}
};

// What happened on one port, in the order the scan asked them.
struct PortAttempt {
  enum class Outcome {
    Missing,    // the port cannot be used (no such device, not a serial line)
    Busy,       // another program holds it
    Refused,    // this user may not open it
    Silent,     // nothing answers (3, 4, 5, 7)
    Faulty,     // something answered badly (any other code)
    Printer,    // the printer answered (0)
    NotSerial,  // there, but not a serial line (a file, a folder, another device)
    Cancelled,  // the operator ended the scan while this port was asked
  };
  std::string port;
  Outcome outcome = Outcome::Missing;
  int error = 0;  // the result code of the exchange, 0 when none took place

  bool operator==(const PortAttempt&) const = default;
};

struct ScanResult {
  std::string printerPort;   // "COM3"; empty when the printer was not found
  bool printerLost = false;  // lost during the display question
  bool cancelled = false;    // the operator ended the scan
  std::vector<PortAttempt> attempts;

  bool Found() const { return !printerPort.empty() && !printerLost; }
};

class PortScan {
 public:
  static constexpr int kLastPort = 12;

  // `line` is the line under the printer object's port; the scan closes it
  // and points it at each port's device in turn.
  // `clock` is the PC's, for the difference to the printer's clock.
  PortScan(TFormFP& printer, TtySerialLine& line, const MachineSettings& machine, const TerminateRequest& terminate,
           ScanReport& report, const Clock& clock = DefaultClock());

  // Asks only `port` instead of COM1 to COM12: a name "COMn" (mapped like
  // the others) or a device path ("/dev/serial/by-id/..."). Empty: all.
  void ScanOnly(std::string port) { onlyPort_ = std::move(port); }
  // Whether `name` can be given to ScanOnly.
  static bool IsPortName(const std::string& name);

  static constexpr const char* kCancelled = "Provera prekinuta!";

  ScanResult ScanPorts();

  // "dd.mm.yyyy hh:nn:ss"; the zero LocalTime{} (an unreadable clock) as
  // the zero date-time "30.12.1899 00:00:00".
  static std::string FormatClock(const LocalTime& t);
  // One line per port tried, in the order first asked, with what answered
  // there the last time: "COM2 - odgovara neispravno (greska 8)".
  static std::string PortsTried(const std::vector<PortAttempt>& attempts);

 private:
  // The questions of the scan, into `result`; returns with the printer, or
  // after COM12.
  void ScanEach(ScanResult& result, std::string& lastText);
  // What the last probe of `port` found: the printer ends the scan (true),
  // a device that answered badly gets its box.
  bool Judge(ScanResult& result, const std::string& port, const std::string& lastText);
  // Tells the report which port comes and records it in `result`.
  void Probing(ScanResult& result, const std::string& port, int step, int steps);
  // Closes the line and points it at the device of `port`.
  void SelectPort(const std::string& port);
  // Runs 62 on the selected port; the outcome, and the exchange's error text
  // in `text` when one took place.
  PortAttempt Probe(const std::string& port, std::string& text);
  std::string FoundText(const std::string& port);
  // Firmware, fiscalised state, device number (command 90) and the clock's
  // difference to the PC's, as lines for the report.
  std::string PrinterDetails(const LocalTime& printerClock, const LocalTime& pcClock);
  static std::string UnreachableLines(const std::vector<PortAttempt>& attempts);

  TFormFP& printer_;
  TtySerialLine& line_;
  const MachineSettings& machine_;
  const TerminateRequest& terminate_;
  ScanReport& report_;
  const Clock& clock_;
  std::string onlyPort_;
  LocalTime pcAtReply_{};  // the PC's time when the printer's clock reply came
};

}  // namespace kalvento
