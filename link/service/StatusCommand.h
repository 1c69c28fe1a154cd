// StatusCommand: `Brovinta --status [--json]`, the running link's status for
// a technician, for monitoring and for systemd.
//
// Reads the status file the running link keeps (LINK_status.json in the
// logs folder of the installation the machine settings name) and checks
// the "BrovintaStarted" lock:
//
//   kRunning (0)     a link holds the lock and its status file is its own;
//   kStuck (1)       a link holds the lock, but its state has not changed
//                    for longer than [Status] StuckAfter seconds (default
//                    120) while there is work (a request under way, the
//                    printer waited for, or files waiting at least that
//                    long), or it keeps no status file of its own;
//   kNotRunning (3)  nobody holds the lock (the last status written, when
//                    there is one, is still shown);
//   kPrinterLost (4) a link runs, but its printer does not answer ("printer
//                    lost": switched off or unplugged, found by a receipt
//                    or by the idle printer question) or its port's device
//                    is not there ("waiting for port").
//
// The waiting files are counted afresh in the inbound folder the status
// names, so a link that stopped writing its status is still judged on what
// waits now. With `json` the status file is written out as it is (nothing
// when there is none); otherwise the verdict in one line and the status in
// words. The status file is read only when it is a plain file (a link under
// its name in the group's logs folder is not followed), and control
// characters in it, file names included, are shown escaped ("\x1B"; in
// JSON "\u001B"). Never throws; the settings and the file are only read.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "MachineSettings.h"
#include "StatusSettings.h"

namespace kalvento {

class StatusCommand {
 public:
  static constexpr int kRunning = 0;
  static constexpr int kStuck = 1;
  static constexpr int kNotRunning = 3;
  static constexpr int kPrinterLost = 4;
  static constexpr std::int64_t kDefaultStuckAfterSeconds = StatusSettings::kDefaultStuckAfterSeconds;

  // `startedLock`: the name of the lock a running link holds.
  StatusCommand(MachineSettings machine, std::string startedLock);

  // Writes the status to `out` and gives the exit status above.
  int Run(bool json, std::ostream& out) const;

  // The status file of the installation.
  std::string StatusPath() const;
  // The inbound folder whose waiting files are counted.
  std::string InboundFolder() const;
  // [Status] StuckAfter in seconds; the default when absent or not a
  // positive number.
  std::int64_t StuckAfterSeconds() const;

 private:
  const MachineSettings machine_;
  const std::string startedLock_;
};

}  // namespace kalvento
