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

#include "InboundQueue.h"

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

  // True when no process holds `path` open for writing, as far as the
  // methods can tell. A file this process may not open for reading is
  // judged without the lease, by the methods that need no descriptor (it is
  // finished for the scan: reading it will fail, and it is answered). A file
  // someone holds a lease on is not finished. Never throws.
  bool Finished(const std::string& path);

  // True only when a decisive method (the lease, a complete look through
  // the process table) sees a process holding `path` open for writing now;
  // false when none does or none can tell. For a file already taken from
  // the folder under another name, which the stability check cannot judge.
  // Never throws.
  bool Writing(const std::string& path);

  // Remembers the file's size and time for the stability check without
  // judging it (a file the scan meets after it stopped), so that files
  // dropped together are finished together in a later pass. Never throws.
  void Note(const std::string& path);

  // The method that decided the last call of Finished.
  Method LastMethod() const { return lastMethod_; }

 private:
  enum class Verdict { Finished, Busy, Unknown };
  Verdict ByLease(int fd) const;
  Verdict ByProcessTable(const std::string& path) const;
  // Records what the file looks like now; true when it looked the same in
  // an earlier pass.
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
// system lists them, stopping at the first file a producer still writes (or,
// where only the stability check can tell, one not yet seen unchanged).
// The files after that one are still looked at for the stability check, so
// files dropped together are all taken in the same later pass. A file that
// cannot be opened for reading stops nothing: it is listed like any other,
// and the work pass answers it.
// Receipt, article and text files are listed by name, command files as "0" +
// name, the list sorted by NameLess, so all command files come first. A
// missing or unreadable folder gives an empty list.
// Given `waiting`, it also counts there every plain, visible file of the four
// kinds it met (taken in this pass or not), so the status need not read the
// folder again. Entries named like requests that are no plain files
// (folders, FIFOs, links, sockets) are never opened; when `notFiles` is
// given their names are put there, in the folder's order, so that the pass
// can answer them.
std::vector<std::string> ScanInbound(const std::string& folder, WriteActivity& activity,
                                     WaitingFiles* waiting = nullptr, std::vector<std::string>* notFiles = nullptr);

// --- Claims ----------------------------------------------------------------
// Before the work pass acts on a request it claims it: it renames the file to
// a hidden name of its own in the same folder, which the scan never lists.
// A request that cannot be claimed is not acted on at all, so a file that
// cannot be removed (a folder without the right to delete, an append-only
// file, a share that refuses) is never executed twice. After a stop, the
// claimed files are exactly the requests that were under way.

// The hidden name of a claimed request: "." + request + ".claimed".
std::string ClaimedName(const std::string& request);
// True when the claims of `name` (its own, and its packet's when it is to be
// converted) fit in a folder entry (NAME_MAX bytes): a longer request name
// cannot be claimed, so it is never acted on.
bool ClaimFits(const std::string& name);
// The request a hidden name stands for; empty when `name` is no claim.
std::string RequestOfClaim(const std::string& name);
// Renames folder/found to folder/ClaimedName(request) without replacing a
// file of that name. 0 when claimed, else the errno of the failure (ENOENT:
// the file is gone; EEXIST: a claim of that name is still there).
int ClaimRequest(const std::string& folder, const std::string& found, const std::string& request);
// The claims found in `folder` (hidden names), in the order the file system
// lists them.
std::vector<std::string> ClaimsIn(const std::string& folder);

}  // namespace kalvento
