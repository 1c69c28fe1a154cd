// A whole link in a temporary folder whose printer is a scripted line: for the
// printer object's tests where the exact bytes or a fault are the point.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FrameCodec.h"
#include "LinkContext.h"
#include "PrinterReplies.h"
#include "ScriptedOperator.h"
#include "TempInstall.h"

namespace kalvento::testing {

using Status = std::array<std::uint8_t, 6>;

// Status bytes as the printer sends them: bit 7 always set, then the bits named.
inline Status StatusWith(std::initializer_list<std::pair<int, int>> bits) {
  Status status{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  for (const auto& [byte, bit] : bits) status[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(1 << bit);
  return status;
}
inline const Status kIdle = StatusWith({});
inline const Status kRefused = StatusWith({{0, 5}, {0, 1}});  // summary error, invalid command
inline const Status kNoPaper = StatusWith({{2, 0}});
inline const Status kDisplayMissing = StatusWith({{0, 5}, {0, 3}});  // code 97

class PrinterFixture : public ::testing::Test {
 protected:
  PrinterFixture() { Build(); }

  // Rebuilds the link, e.g. after changing the machine settings.
  void Build() {
    context_.reset();
    auto presenter = std::make_unique<ScriptedOperator>();
    shown_ = presenter.get();
    context_ = std::make_unique<LinkContext>(install_.Machine(), std::move(presenter), line_, clock_);
    nextSequence_ = fp550::kFirstSequence;
  }

  TFormFP& FP() { return context_->FP(); }
  ScriptedOperator& Shown() { return *shown_; }

  // The printer's answer to the next command.
  Answer Reply(int command, std::string_view data = {}, const Status& status = kIdle) {
    return Whole(ReplyFrame(nextSequence_++, static_cast<std::uint8_t>(command), data, status));
  }
  // No answer to any of the next command's attempts.
  std::vector<Answer> Lost() {
    ++nextSequence_;
    return {Silence(), Silence(), Silence(), Silence()};
  }
  void Script(std::vector<Answer> answers) { line_.Script(std::move(answers)); }

  // The requests that went out, in order.
  std::vector<fp550::Request> Requests() const {
    std::vector<fp550::Request> requests;
    for (const Bytes& frame : line_.Writes()) {
      if (auto request = fp550::ParseRequest(frame)) requests.push_back(*request);
    }
    return requests;
  }

  TempInstall install_;
  FixedClock clock_{LocalTime{2009, 3, 14, 8, 5, 9, 42}};
  ScriptedSerialLine line_;
  std::unique_ptr<LinkContext> context_;
  ScriptedOperator* shown_ = nullptr;
  std::uint8_t nextSequence_ = fp550::kFirstSequence;
};

}  // namespace kalvento::testing
