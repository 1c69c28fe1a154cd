// A till's serial ports for the check tool's tests: machine settings in a
// temporary folder whose [Ports] map COM1 to COM12 to devices that do not
// exist, until a test maps a port to a simulated printer's pseudo-terminal
// (or to anything else). The lock folder is a private one too.
//
//   ScanRig rig;
//   test::SimulatedPrinter printer;
//   rig.Map("COM3", printer.Device());
//   MachineSettings machine = rig.Machine();
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MachineSettings.h"
#include "P00_fp.h"
#include "PortScan.h"

namespace kalvento::testing {

class ScanRig {
 public:
  ScanRig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-check-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder_ / "locks");
    ::setenv("KALVENTO_LOCK_DIR", (folder_ / "locks").c_str(), 1);
    ::setenv("KALVENTO_CONF", ConfPath().c_str(), 1);
    for (int i = 1; i <= 12; ++i)
      ports_["COM" + std::to_string(i)] = (folder_ / ("absent" + std::to_string(i))).string();
    Write();
  }
  ~ScanRig() {
    ::unsetenv("KALVENTO_LOCK_DIR");
    ::unsetenv("KALVENTO_CONF");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScanRig(const ScanRig&) = delete;
  ScanRig& operator=(const ScanRig&) = delete;

  void Map(const std::string& port, const std::string& device) {
    ports_[port] = device;
    Write();
  }
  // Extra lines for the machine settings file ("[Contact]\nMail=...").
  void AddSettings(const std::string& text) {
    extra_ += text;
    Write();
  }
  MachineSettings Machine() const { return MachineSettings(ConfPath()); }
  std::string ConfPath() const { return (folder_ / "kalvento.conf").string(); }
  std::string LockDir() const { return (folder_ / "locks").string(); }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Write() const {
    std::ofstream conf(ConfPath(), std::ios::trunc);
    conf << "[Ports]\n";
    for (const auto& [port, device] : ports_) conf << port << "=" << device << "\n";
    conf << extra_;
  }

  std::filesystem::path folder_;
  std::map<std::string, std::string> ports_;
  std::string extra_;
};

// Keeps every finding the scan reports, in order.
class RecordingReport final : public ScanReport {
 public:
  struct Box {
    bool failure;
    std::string text;
    bool operator==(const Box&) const = default;
  };
  void Found(const std::string& text) override { boxes.push_back({false, text}); }
  void Failure(const std::string& text) override { boxes.push_back({true, text}); }
  void Probing(const std::string& port, int step, int steps) override {
    probed.push_back(port + " " + std::to_string(step) + "/" + std::to_string(steps));
  }
  void Closing(bool found, const std::string& text, const std::string& portsTried) override {
    closingList = portsTried;
    ScanReport::Closing(found, text, portsTried);
  }

  std::vector<Box> boxes;
  std::vector<std::string> probed;  // "COM3 3/13"
  std::string closingList;
};

// The printer object's operator in a test: counts the paper prompts and runs
// `onPaperOut` at each (e.g. putting the paper back).
class RecordingOperator final : public FPOperator {
 public:
  void PaperOut() override {
    ++paperPrompts;
    if (onPaperOut) onPaperOut();
  }
  void CommunicationLost() override { ++lost; }
  void ShowText(const std::string& text) override { shown.push_back(text); }

  int paperPrompts = 0;
  int lost = 0;
  std::vector<std::string> shown;
  std::function<void()> onPaperOut;
};

// Writes the attempts of a scan as "COM1 missing, COM3 printer" for messages.
inline std::string Describe(const std::vector<PortAttempt>& attempts) {
  static const char* const kNames[] = {"missing", "busy",    "refused",   "silent",
                                       "faulty",  "printer", "notserial", "cancelled"};
  std::string text;
  for (const PortAttempt& a : attempts) {
    text += (text.empty() ? "" : ", ") + a.port + " " + kNames[static_cast<int>(a.outcome)];
  }
  return text;
}

}  // namespace kalvento::testing
