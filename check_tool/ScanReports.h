// Where the port scan's findings are shown.
//
// BoxScanReport: the tool's message boxes — an information box for the
// printer found, an error box for a port that answered badly and for
// "nothing found" or a cancelled scan; each has one OK button and returns
// once it is closed. The closing box lists the ports tried under its text.
// Texts are shown as written, never as markup.
// ConsoleScanReport: `Proveravac --scan`; the same texts on standard output,
// each followed by a blank line.
// GUI (boxes) or main thread only.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "PortScan.h"

class QWidget;

namespace kalvento {

class BoxScanReport final : public ScanReport {
 public:
  // The boxes' object name, so that they can be found while they are up.
  static constexpr const char* kBoxName = "ScanResultBox";

  // `parent` (the main window, may be null) centres the boxes and gives them
  // its caption; `probing` (may be empty) hears of each port asked.
  explicit BoxScanReport(QWidget* parent, std::function<void(const std::string&, int, int)> probing = {})
      : parent_(parent), probing_(std::move(probing)) {}

  void Found(const std::string& text) override;
  void Failure(const std::string& text) override;
  void Probing(const std::string& port, int step, int steps) override;
  // The closing box carries the list of the ports tried under its text.
  void Closing(bool found, const std::string& text, const std::string& portsTried) override;

 private:
  void Show(bool failure, const std::string& text, const std::string& below = {});

  QWidget* const parent_;
  const std::function<void(const std::string&, int, int)> probing_;
};

// The findings and the closing list on `out`; each port asked as a line on
// `progress`, so that a long probe is not taken for a hang.
class ConsoleScanReport final : public ScanReport {
 public:
  ConsoleScanReport(std::ostream& out, std::ostream& progress) : out_(out), progress_(progress) {}

  void Found(const std::string& text) override;
  void Failure(const std::string& text) override;
  void Probing(const std::string& port, int step, int steps) override;
  void Closing(bool found, const std::string& text, const std::string& portsTried) override;

 private:
  std::ostream& out_;
  std::ostream& progress_;
};

// "Proverava se COM3 (3 od 13)..."
std::string ProbingText(const std::string& port, int step, int steps);

}  // namespace kalvento
