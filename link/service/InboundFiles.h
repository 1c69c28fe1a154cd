// InboundFiles: which files of the inbound folder the work pass may take, and
// in what order.
//
// Producers (the point-of-sale programs, the menu) write their files straight
// into the inbound folder and keep them open until they are complete. Linux
// has no share modes, so "the file cannot be opened exclusively" becomes "some
// process still holds the file open for writing". WriteActivity answers that,
// with the strongest means this process has:
//
//   Lease         a read lease (fcntl F_SETLEASE, F_RDLCK), which the kernel
//                 refuses with EAGAIN exactly while any process, this one
//                 included, has the file open for writing. Needs the file's
//                 owner or CAP_LEASE (root has it; the systemd unit grants
//                 it). The lease is given back at once.
//   ProcessTable  a look through /proc/*/fd for an open of the same file with
//                 write access. Decisive only when every process's fd table
//                 could be read (same user, or root).
//   Stability     the file's size and modification time must be the same as
//                 on the previous pass: every file waits at least one pass.
//
// Each check falls back to the next when it cannot decide (no right to a
// lease, a file system without leases, a process table it may not read).
//
// Taking a lease arms the kernel's lease-break signal (SIGIO) for the
// process; WriteActivity sets SIGIO to be ignored when it still has its
// default action (termination), so a producer opening the file in the
// microseconds the lease is held cannot end the link.
//
// Not thread-safe; one object per work pass loop (it remembers the sizes the
// stability check saw).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kalvento {

class WriteActivity {
 public:
  enum class Method { Lease, ProcessTable, Stability };

  // `strongest`: the first method tried (tests start lower to exercise the
  // fallbacks).
  explicit WriteActivity(Method strongest = Method::Lease);

  // Marks the start of a pass; sizes seen before the previous pass are
  // forgotten.
  void BeginPass();

  // True when no process holds `path` open for writing (as far as the
  // methods can tell) and it may be read now. False also when the file
  // cannot be opened for reading at all. Never throws.
  bool Finished(const std::string& path);

  // True only when the lease or the process table shows a writer; a file
  // they cannot judge counts as not being written (no stability wait).
  // Never throws.
  bool BeingWritten(const std::string& path) const;

  // The method that decided the last call of Finished.
  Method LastMethod() const { return lastMethod_; }

 private:
  enum class Verdict { Finished, Busy, Unknown };
  Verdict ByLease(int fd) const;
  Verdict ByProcessTable(const std::string& path) const;
  bool ByStability(const std::string& path);

  struct Seen {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t firstPass = 0;  // the pass it was first seen with these values
    std::uint64_t lastPass = 0;   // the last pass it was looked at
  };

  const Method strongest_;
  Method lastMethod_ = Method::Lease;
  std::uint64_t pass_ = 1;
  std::map<std::string, Seen> seen_;
};

// The file kinds the link takes, by the first four characters of the name
// in any letter case: "ABC_" receipts, "ART-" articles, "TXT_" texts, "CMD_"
// commands. Empty for any other name.
std::string KindPrefix(const std::string& name);

// True for ".mlx" in any letter case (the name's last extension).
bool HasPacketExtension(const std::string& name);

// `name` with its extension (from the last ".") replaced by ".mlx", or
// ".mlx" appended when it has none.
std::string PacketName(const std::string& name);

// Orders names ascending without regard to ASCII letter case; names that
// differ only in case follow each other in byte order.
bool NameLess(const std::string& a, const std::string& b);

// Scans the inbound folder as the work pass does: plain files only (hidden
// files, directories, links and devices are skipped), in the order the file
// system lists them, stopping at the first file a producer still writes.
// Receipt, article and text files are listed by name, command files as "0" +
// name, the list sorted by NameLess, so all command files come first. A
// missing or unreadable folder gives an empty list.
std::vector<std::string> ScanInbound(const std::string& folder, WriteActivity& activity);

}  // namespace kalvento
