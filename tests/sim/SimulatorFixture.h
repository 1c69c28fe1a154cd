// SimulatedPrinter: a running fp550-sim program for tests that talk to the
// printer over a real pseudo-terminal (the printer exchange, the link, the
// tools).
//
// The constructor makes a fresh temporary folder (in /dev/shm where there is
// one, so that no disk delays a reply), starts fp550-sim there as a
// child process with its terminal link (Device()), state file, journal and
// control socket, and waits until it serves. The destructor stops it with
// SIGTERM (SIGKILL after 5 s) and removes the folder.
//
//   kalvento::test::SimulatedPrinter printer;             // or ({"--paper-out"})
//   kalvento::TtySerialLine line(printer.Device());
//   printer.Control(R"({"refuse_next":4})");              // inject a fault
//   for (const auto& receipt : printer.Printed("fiscal_receipt")) ...
//
// Linking the library `kalvento_sim_fixture` brings the path of the built
// fp550-sim (and builds it first). Control answers and journal lines are the
// JSON of sim/README.md. Failures to start or to reach the control socket
// throw std::runtime_error, which fails the test with the simulator's log.
// One object per test; not thread-safe.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "JsonText.h"

namespace kalvento::test {

class SimulatedPrinter {
 public:
  // Starts fp550-sim with its standard options plus `extraArguments` (fault
  // flags, --print-ms, --pace ...).
  explicit SimulatedPrinter(std::vector<std::string> extraArguments = {});
  ~SimulatedPrinter();
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // The path of the terminal link: open it like a serial device.
  const std::string& Device() const { return device_; }
  const std::string& Folder() const { return folder_; }
  std::string StatePath() const { return folder_ + "/state.json"; }
  std::string JournalPath() const { return folder_ + "/journal.jsonl"; }

  // Sends one control request (a JSON object as text; send a built value as
  // sim::DumpJson(value)) and gives the answer. Throws when the answer is not
  // {"ok":true,...}.
  sim::Json Control(std::string_view request);
  // The whole printer state ({"query":"state"}'s "state" member).
  sim::Json State();

  // Every journal line written so far.
  std::vector<sim::Json> Journal() const;
  // The journal lines of one "type" ("request", "fiscal_receipt", "report",
  // "nonfiscal_receipt", "cash", "retransmission", "refusal").
  std::vector<sim::Json> Printed(std::string_view type) const;

  // Stops the simulator with SIGTERM and waits; gives its exit status.
  int Stop();
  // Kills it with SIGKILL (a power cut of the simulator itself).
  void Kill();
  // Starts it again on the same folder (same state file and journal).
  void Restart(std::vector<std::string> extraArguments = {});
  bool Running() const { return pid_ > 0; }

  // What the simulator wrote on stdout and stderr.
  std::string Log() const;

 private:
  void Start(const std::vector<std::string>& extraArguments);
  int Wait(int timeoutMs);

  std::string folder_;
  std::string device_;
  std::string control_;
  pid_t pid_ = -1;
};

}  // namespace kalvento::test
