/*
 * Asks serial ports one after another through a single printer object and a single line, and turns
 * the answers into report texts. For each port ScanEach runs Probing (records and announces it),
 * Probe (switches the line, sends command 62, sorts the answer) and, except for the first try of
 * COM1, Judge, which decides whether the scan ends. Each command overwrites the printer's one
 * command record, so error text and clock have to be taken from it before the next command is
 * sent. A cancel travels as an exception up to ScanPorts, which also writes the closing text when
 * no printer answered.
 */
#include "PortScan.h"

#include <cerrno>
#include <cstdio>

namespace kalvento {
namespace {

using Outcome = PortAttempt::Outcome;

// Sorts the errno value of a failed port access. Values not listed here, ENOENT among them, count
// as Missing.
Outcome Unusable(int systemError) {
  switch (systemError) {
    case EBUSY:
      return Outcome::Busy;
    case EACCES:
    case EPERM:
      return Outcome::Refused;
    case ENOTTY:
    case EISDIR:
    case EINVAL:
      return Outcome::NotSerial;
    default:
      return Outcome::Missing;
  }
}

// Seconds since 1970-01-01 of a calendar time, days by the civil calendar.
long long SecondsOf(const LocalTime& t) {
  // January and February are counted to the year before, so that a leap day is the last day of its
  // year and needs no special case.
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, since plain integer division would round towards zero.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // March is month 0 here: January gives 10 and February 11.
  const int dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01, y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097
  // + 135080 - 719468 = 0.
  const long long days = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
  return ((days * 24 + t.hour) * 60 + t.minute) * 60LL + t.second;
}

std::string WhatAnswered(const PortAttempt& attempt) {
  switch (attempt.outcome) {
    case Outcome::Missing:
      return "ne postoji";
    case Outcome::Busy:
      return "zauzet (drzi ga drugi program)";
    case Outcome::Refused:
      return "nema dozvole";
    case Outcome::Silent:
      return "ne odgovara";
    case Outcome::Faulty:
      return "odgovara neispravno (greska " + std::to_string(attempt.error) + ")";
    case Outcome::Printer:
      return "FP-550";
    case Outcome::NotSerial:
      return "nije serijski port";
    case Outcome::Cancelled:
      return "provera prekinuta";
  }
  // Reached only by a value outside the enumeration; a new outcome needs its own case above.
  return {};
}

// True for the outcomes Unusable can give. Silent and Faulty are not among them: there the port
// opened and an exchange took place.
bool CannotBeUsed(Outcome outcome) {
  return outcome == Outcome::Missing || outcome == Outcome::Busy || outcome == Outcome::Refused ||
         outcome == Outcome::NotSerial;
}

std::string PortList(const std::vector<std::string>& ports) {
  std::string list;
  for (const std::string& port : ports) list += (list.empty() ? "" : ", ") + port;
  return list;
}

// A port counts when any of its attempts had this outcome, whereas PortsTried goes by the last
// attempt alone.
std::vector<std::string> PortsWith(const std::vector<PortAttempt>& attempts, Outcome outcome) {
  std::vector<std::string> ports;
  for (const PortAttempt& attempt : attempts) {
    if (attempt.outcome != outcome) continue;
    // COM1 is asked twice; name it once.
    bool named = false;
    for (const std::string& port : ports) named = named || port == attempt.port;
    if (!named) ports.push_back(attempt.port);
  }
  return ports;
}

}  // namespace

PortScan::PortScan(TFormFP& printer, TtySerialLine& line, const MachineSettings& machine,
                   const TerminateRequest& terminate, ScanReport& report, const Clock& clock)
    : printer_(printer), line_(line), machine_(machine), terminate_(terminate), report_(report), clock_(clock) {}

bool PortScan::IsPortName(const std::string& name) {
  // A lone "/" is no path. Being static, the check asks a MachineSettings of its own, not the
  // scan's machine_.
  return (name.size() > 1 && name.front() == '/') || !MachineSettings("").PortDevice(name).empty();
}

void PortScan::SelectPort(const std::string& port) {
  // Closed before the device changes, so that the previous port is not left open under the next
  // one's name.
  line_.Close();
  // The empty() test guards front(), which is undefined for an empty string.
  line_.SetDevice(!port.empty() && port.front() == '/' ? port : machine_.PortDevice(port));
}

PortAttempt PortScan::Probe(const std::string& port, std::string& text) {
  // When Execute throws, error stays 0 and `text` keeps what an earlier exchange left there;
  // ScanPorts relies on this for its "last exchange" text.
  PortAttempt attempt{port, Outcome::Missing, 0};
  SelectPort(port);
  try {
    const FPCommand00& record = printer_.CommandRecord.Execute(62, "");
    // Taken directly after the reply, because any delay would show up as a difference between the
    // two clocks.
    pcAtReply_ = clock_.Now();
    attempt.error = record.Error;
    text = printer_.CommandRecord.ErrorText();
    attempt.outcome = record.Error == 0                   ? Outcome::Printer
                      : IsCommunicationLost(record.Error) ? Outcome::Silent
                                                          : Outcome::Faulty;
  } catch (const SerialPortError& failure) {
    // ScanCancelled is not a SerialPortError, so it passes through here and leaves the entry made
    // by Probing in place.
    attempt.outcome = Unusable(failure.SystemError());
  }
  return attempt;
}

ScanResult PortScan::ScanPorts() {
  ScanResult result;
  // The text of the last exchange that took place; none yet.
  std::string lastText;
  try {
    ScanEach(result, lastText);
  } catch (const ScanCancelled&) {
    result.cancelled = true;
    // back() needs an entry; Probing adds one before a port is asked. If the cancel comes during
    // Judge's questions, the entry already says Printer and is overwritten here.
    result.attempts.back().outcome = Outcome::Cancelled;
    report_.Closing(false, kCancelled, PortsTried(result.attempts));
    return result;
  }
  // Judge has already closed the report, for a lost printer as well; going on would close it a
  // second time.
  if (!result.printerPort.empty()) return result;

  std::string text = "Ne postoji komunikacija!\n\n" + lastText;
  if (const std::string unreachable = UnreachableLines(result.attempts); !unreachable.empty()) {
    // The text already ends with a blank line when lastText is empty, so a separator is added only
    // after a real error text.
    if (!lastText.empty()) text += "\n\n";
    text += unreachable;
  }
  report_.Closing(false, text, PortsTried(result.attempts));
  return result;
}

void PortScan::ScanEach(ScanResult& result, std::string& lastText) {
  const auto probe = [&](int number) {
    const std::string port = "COM" + std::to_string(number);
    Probing(result, port, number, kLastPort);
    // The placeholder is replaced only once Probe has returned; an exception leaves it as
    // Cancelled.
    result.attempts.back() = Probe(port, lastText);
  };
  if (!onlyPort_.empty()) {
    Probing(result, onlyPort_, 1, 1);
    result.attempts.back() = Probe(onlyPort_, lastText);
    // The return value does not matter here, as no other port follows.
    Judge(result, onlyPort_, lastText);
    return;
  }
  probe(1);
  // The first answer of COM1 only picks the starting port and is not judged, even if the printer
  // gave it. With COM1 missing the full scan makes 12 attempts, with COM1 silent 13.
  const int first = CannotBeUsed(result.attempts.front().outcome) ? 2 : 1;

  for (int i = first; i <= kLastPort; ++i) {
    probe(i);
    if (Judge(result, "COM" + std::to_string(i), lastText)) return;
  }
}

// Reads the newest entry of `attempts`, so it must be called straight after the probe of `port`.
bool PortScan::Judge(ScanResult& result, const std::string& port, const std::string& lastText) {
  switch (result.attempts.back().outcome) {
    case Outcome::Printer: {
      result.printerPort = port;
      // Must run before the terminate check: its questions to the printer are what can raise that
      // request. The error text below is then that of the failed question, not lastText, which
      // belongs to the clock exchange.
      const std::string found = FoundText(port);
      if (terminate_.Requested()) {
        // The printer went away while it was asked about the display.
        result.printerLost = true;
        report_.Closing(false, "Uredaj na portu: " + port + "\n\nGreska!\n\n" + printer_.CommandRecord.ErrorText(),
                        PortsTried(result.attempts));
      } else {
        report_.Closing(true, found, PortsTried(result.attempts));
      }
      return true;
    }
    case Outcome::Faulty:
      report_.Failure("Uredaj na portu: " + port + "\n\nGreska!\n\n" + lastText);
      return false;
    default:
      return false;
  }
}

void PortScan::Probing(ScanResult& result, const std::string& port, int step, int steps) {
  // Recorded before it is asked, so that a cancel finds it in the list.
  result.attempts.push_back({port, Outcome::Cancelled, 0});
  report_.Probing(port, step, steps);
}

std::string PortScan::PortsTried(const std::vector<PortAttempt>& attempts) {
  // Points into `attempts`, which stays unchanged while the list is built.
  std::vector<const PortAttempt*> last;
  for (const PortAttempt& attempt : attempts) {
    bool seen = false;
    // A reference to the stored pointer, so the later attempt takes over the slot of the earlier
    // one. COM1 silent and then answering gives the single line "COM1 - FP-550", still in first
    // place.
    for (const PortAttempt*& earlier : last) {
      if (earlier->port == attempt.port) {
        earlier = &attempt;
        seen = true;
      }
    }
    if (!seen) last.push_back(&attempt);
  }
  std::string lines = "Provereni portovi:";
  for (const PortAttempt* attempt : last) lines += "\n" + attempt->port + " - " + WhatAnswered(*attempt);
  return lines;
}

std::string PortScan::FoundText(const std::string& port) {
  // The clock comes from the reply that found the printer; the display
  // question sends 62 again and replaces it.
  const LocalTime clock = TFormFP::ParseDateTime(printer_.CommandRecord.Reply);
  const LocalTime pc = pcAtReply_;
  const bool displayConnected = printer_.IsDisplayConnected();
  std::string text = "Stampac je na portu: " + port + "\n\nVreme u Stampacu je:\n\n" + FormatClock(clock) +
                     "\n\nDisplay " + (displayConnected ? "JE" : "NIJE") + " Konektovan";
  // No further command goes to a lost printer. Judge sees the same request and drops this text.
  if (terminate_.Requested()) return text;
  return text + "\n\n" + PrinterDetails(clock, pc);
}

std::string PortScan::PrinterDetails(const LocalTime& printerClock, const LocalTime& pcClock) {
  // These words stay in the report when command 90 returns an error or the port fails; the three
  // values are replaced together or not at all.
  std::string firmware = "nepoznat";
  std::string fiscalised = "nepoznato";
  std::string deviceNumber = "nepoznat";
  try {
    const FPCommand00& record = printer_.CommandRecord.Execute(90, "1");
    if (record.Error == 0) {
      firmware = record.ReplyField(0) + " (" + record.ReplyField(1) + ")";
      fiscalised = record.StatusBit(5, 3) != 0 ? "DA" : "NE";
      deviceNumber = record.ReplyField(4);
    }
  } catch (const SerialPortError&) {
    // The port went away after the clock question: the details stay unknown.
  }
  std::string difference = "nepoznata";
  // Year 0 marks a clock that could not be read; subtracting it would give a meaningless
  // difference of some two thousand years.
  if (printerClock.year != 0 && pcClock.year != 0) {
    const long long seconds = SecondsOf(printerClock) - SecondsOf(pcClock);
    // to_string writes the minus sign itself, so only the plus is added. A printer at 12:00:05
    // against a PC at 12:00:00 gives "+5 s", equal clocks "+0 s".
    difference = (seconds >= 0 ? "+" : "") + std::to_string(seconds) + " s";
  }
  return "Firmware: " + firmware + "\nFiskalizovan: " + fiscalised + "\nBroj uredjaja: " + deviceNumber +
         "\nRazlika sata (stampac - racunar): " + difference;
}

// Names Busy and Refused ports only, and returns an empty text when there are none, which
// ScanPorts takes as nothing to add. COM2 and COM3 both busy share one line in the plural form.
std::string PortScan::UnreachableLines(const std::vector<PortAttempt>& attempts) {
  std::string lines;
  const auto add = [&lines](const std::string& line) { lines += (lines.empty() ? "" : "\n") + line; };
  if (const auto busy = PortsWith(attempts, Outcome::Busy); busy.size() == 1) {
    add("Port " + busy.front() + " je zauzet - drzi ga drugi program (na primer LINK - Brovinta)!");
  } else if (busy.size() > 1) {
    add("Portovi " + PortList(busy) + " su zauzeti - drzi ih drugi program (na primer LINK - Brovinta)!");
  }
  if (const auto refused = PortsWith(attempts, Outcome::Refused); refused.size() == 1) {
    add("Nema dozvole za port " + refused.front() + " - korisnik mora biti u grupi dialout!");
  } else if (refused.size() > 1) {
    add("Nema dozvole za portove " + PortList(refused) + " - korisnik mora biti u grupi dialout!");
  }
  return lines;
}

std::string PortScan::FormatClock(const LocalTime& t) {
  // The zero date-time, a clock that could not be read: the day the link
  // writes for it as well, never a date no calendar has.
  if (t.year == 0) return "30.12.1899 00:00:00";
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return text;
}

}  // namespace kalvento
