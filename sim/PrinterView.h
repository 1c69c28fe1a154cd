// PrinterView: what a person watching the simulated printer sees, handed from
// the thread that serves the line to the thread that draws the window.
// Thread-safe: every member may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kalvento::sim {

class PrinterView {
 public:
  struct Snapshot {
    std::string upper;  // customer display, UTF-8
    std::string lower;
    std::vector<std::string> newTapeLines;  // printed since the last Take()
  };

  void SetDisplay(std::string upper, std::string lower);
  void AppendTape(const std::vector<std::string>& lines);
  // The display now and the tape lines not taken before.
  Snapshot Take();

 private:
  std::mutex mutex_;
  Snapshot pending_;
};

}  // namespace kalvento::sim
