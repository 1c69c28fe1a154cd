// InboundQueue: the requests waiting in the inbound folder, counted the way
// the status shows them.
//
// Waiting requests are the plain, visible files whose names start with one
// of the four kinds ("ABC_", "ART-", "TXT_", "CMD_" in any letter case); a
// request the work pass has taken up has its hidden claimed name and is no
// longer waiting.
//
// Two ways to count them:
//   - WaitingFiles: what the work pass's own scan met (it reads the folder
//     and looks at every file anyway), less what it took up since. Keeping
//     it costs nothing per file beyond that scan, so the running link's
//     status costs the same with one file waiting as with ten thousand.
//     A file that arrives during a pass is added as the folder's watch
//     reports it (AddFromFolder: one lstat for that file); where no watch
//     works (a network share), from the next pass's scan on.
//   - CountWaiting: reads the folder now, one lstat per waiting file (the
//     oldest file's age needs its time). For a one-off look from outside
//     (`Brovinta --status`) and for the link's status before its first pass.
//     Never throws: a missing or unreadable folder counts as empty.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "StatusSnapshot.h"

namespace kalvento {

// The kind of `name` in its canonical spelling ("ABC_", "ART-", "TXT_",
// "CMD_"), or empty for a name of no kind.
std::string WaitingKindOf(const std::string& name);

class WaitingFiles {
 public:
  // The scan met the plain, visible file `name`, last modified at
  // `modifiedEpoch` (seconds since 1970). Names of no kind are left out; a
  // name met again keeps its first time.
  void Add(const std::string& name, std::int64_t modifiedEpoch);
  // Looks at `name` in `folder` (one lstat) and adds it when it is there as
  // a plain file: for a file that arrived since the scan, which the pass may
  // have taken up meanwhile. True when it was not counted before.
  bool AddFromFolder(const std::string& folder, const std::string& name);
  // The pass took up `name` (as found in the folder): no longer waiting.
  // A name not counted is ignored.
  void Take(const std::string& name);

  // As the status shows it; `nowEpoch` for the oldest file's age.
  StatusSnapshot::Queue Queue(const std::string& folder, std::int64_t nowEpoch) const;
  int Count() const { return static_cast<int>(modified_.size()); }
  const std::map<std::string, int>& ByKind() const { return byKind_; }

 private:
  std::map<std::string, std::int64_t> modified_;  // by name
  std::multiset<std::int64_t> times_;             // the same times, oldest first
  std::map<std::string, int> byKind_;
};

// `nowEpoch`: seconds since 1970, for the oldest file's age.
StatusSnapshot::Queue CountWaiting(const std::string& folder, std::int64_t nowEpoch);

}  // namespace kalvento
