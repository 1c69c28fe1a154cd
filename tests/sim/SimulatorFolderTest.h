// SimulatorFolderTest: a fixture for tests of the simulator as a whole
// without a terminal: a fresh folder per test for its state file and
// journal (removed afterwards), the options pointing there, a fixed clock,
// and one request exchanged through the simulator's line as the host would
// send it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FrameCodec.h"
#include "Simulator.h"

namespace kalvento::sim {

class SimulatorFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("fp550-sim-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    options.statePath = (dir / "state.json").string();
    options.journalPath = (dir / "journal.jsonl").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // One request through the simulator's line: the reply's data, or
  // "<refused>" when no reply frame came.
  static std::string Exchange(Simulator& sim, std::uint8_t seq, std::uint8_t command, std::string_view data) {
    const auto frame = BuildRequestFrame(seq, command, data);
    sim.Link().Receive(frame.data(), frame.size(), Instant{});
    const auto out = sim.Link().TakeOutput(Instant::max());
    if (out.size() < 17 || out.front() != kStartByte) return "<refused>";
    return std::string(out.begin() + 4, out.end() - 13);
  }

  std::filesystem::path dir;
  SimulatorOptions options;
  FixedClock clock{LocalTime{2026, 6, 1, 9, 0, 0, 0}};
};

}  // namespace kalvento::sim
