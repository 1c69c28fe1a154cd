// Journal: the simulated printer's record of what it did, as JSON lines.
//
// One line per event: every executed request (command, data, reply, status),
// every retransmission answered from the cache, every frame refused, and
// everything printed (fiscal and non-fiscal receipts, reports, cash slips).
// Each line is written with one append and no buffering, so a reader sees
// whole lines and nothing is lost if the simulator is killed.
// Without a file name the journal only keeps the lines in memory (tests).
// Not thread-safe.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "JsonText.h"

namespace kalvento::sim {

class Journal {
 public:
  // `path` empty: memory only. The file is created when missing and appended to.
  explicit Journal(std::string path = {});
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // Adds "time" (local wall clock, "yyyy-mm-dd hh:mm:ss.mmm") in front of the
  // entry's members and appends it. A failing write is reported on stderr
  // once and otherwise ignored: the printer goes on printing.
  void Append(Json entry);

  // Called with every entry after it is written (the window's tape); runs on
  // the thread that appends.
  void SetListener(std::function<void(const Json&)> listener) { listener_ = std::move(listener); }

  // The entries appended while no file is written (a long-running simulator
  // with a file keeps nothing in memory).
  const std::vector<Json>& Entries() const { return entries_; }
  const std::string& Path() const { return path_; }

  // Reads a journal file back; lines that are not JSON are skipped.
  static std::vector<Json> ReadFile(const std::string& path);

 private:
  std::string path_;
  int fd_ = -1;
  bool reportedFailure_ = false;
  std::vector<Json> entries_;
  std::function<void(const Json&)> listener_;
};

}  // namespace kalvento::sim
