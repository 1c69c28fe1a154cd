// SupportBundle: `Brovinta --support-bundle [FILE]`, one .tar.gz a
// technician can ask a till in trouble for.
//
// Inside, below the folder "kalvento-support-HOST-STAMP/":
//   README.txt            what is inside, who made it, and what could not be
//                         read (and why) — nothing missing is silent
//   status.txt            what `Brovinta --status` says, with its exit status
//   LINK_status.json      the status file as it is
//   logs/LINK_log.txt, logs/FP550_log.txt, logs/FP550_trace.txt
//                         the newest part of each (kLogLimit, kTraceLimit;
//                         the trace's previous part when the current one is short)
//   settings/kalvento.conf, settings/LINK.INI, settings/Version.ini
//                         with the value of every key that names a password
//                         or a secret masked (MaskSecrets)
//   versions.txt          the program, the database (DB_Version), Firebird
//   database-vle.txt      the database's vle rows
//   inbound.txt, answers.txt   the two exchange folders: type, size, time
//                         and name of each entry, never a file's content
//   systemctl-status.txt, journal.txt   where systemd runs: `systemctl status
//                         brovinta` and the unit's recent journal
//
// It works whether the link runs or not: it takes no lock, changes nothing
// of the installation, and reads with the caller's own rights only (what
// the caller may not read is named in README.txt, not fetched some other
// way). Below the installation root (and the remote exchange root) it
// follows no symbolic link (NoFollowFiles); the machine settings file is
// opened without following a link either. Each outside program runs with
// a time limit. The bundle is written through a ReplacingFile, mode 0600.
// Not thread-safe (the database part sets FIREBIRD).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "MachineSettings.h"

namespace kalvento {

class SupportBundle {
 public:
  static constexpr std::uint64_t kLogLimit = 1024 * 1024;
  static constexpr std::uint64_t kTraceLimit = 2 * 1024 * 1024;
  static constexpr std::uint64_t kSettingsLimit = 256 * 1024;
  static constexpr std::size_t kListingLimit = 5000;
  static constexpr std::chrono::seconds kProgramLimit{10};

  // `startedLock`: the lock a running link holds.
  SupportBundle(MachineSettings machine, std::string startedLock);

  // Writes the bundle as `file` ("-": standard output; empty: DefaultName()
  // in the current folder) and names it on `out`. 0 when written, 1 when
  // the bundle itself could not be written (said on `errors`).
  int Write(std::string file, std::ostream& out, std::ostream& errors) const;

  // "kalvento-support-HOST-yyyymmdd-hhmmss.tar.gz".
  static std::string DefaultName();

 private:
  const MachineSettings machine_;
  const std::string startedLock_;
};

// INI text with the value of every key whose name holds "pass", "pwd",
// "secret", "token", "credential", "sifra" or "lozinka" (any letter case)
// written as "****" ("(empty)" when there is none, which a technician needs
// to know); every other line as it was.
std::string MaskSecrets(const std::string& iniText);

}  // namespace kalvento
