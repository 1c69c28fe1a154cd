// Where the port scan's findings are shown.
//
// BoxScanReport: the tool's message boxes — an information box for the
// printer found, an error box for a port that answered badly and for
// "nothing found"; each has one OK button and returns once it is closed.
// Texts are shown as written, never as markup.
// ConsoleScanReport: `Proveravac --scan`; the same texts on standard output,
// each followed by a blank line.
// GUI (boxes) or main thread only.
#pragma once

#include <iosfwd>

#include "PortScan.h"

class QWidget;

namespace kalvento {

class BoxScanReport final : public ScanReport {
 public:
  // The boxes' object name, so that they can be found while they are up.
  static constexpr const char* kBoxName = "ScanResultBox";

  // `parent` (the main window, may be null) centres the boxes and gives them
  // its caption.
  explicit BoxScanReport(QWidget* parent) : parent_(parent) {}

  void Found(const std::string& text) override;
  void Failure(const std::string& text) override;

 private:
  void Show(bool failure, const std::string& text);

  QWidget* const parent_;
};

class ConsoleScanReport final : public ScanReport {
 public:
  explicit ConsoleScanReport(std::ostream& out) : out_(out) {}

  void Found(const std::string& text) override;
  void Failure(const std::string& text) override;

 private:
  std::ostream& out_;
};

}  // namespace kalvento
