// How the printer object speaks to the person at the check tool.
//
// MsgFormOperator: the tool's message window (TFormMsg); the paper prompt
// waits until the operator presses OK, then the command is sent again.
// ConsoleOperator: `Proveravac --scan` on a remote shell, where nobody can
// press OK: the paper prompt is printed and the command re-sent every few
// seconds, and after kPaperPrompts rounds the question is given up (the
// display question then decides from the last reply).
// Both borrow what they are given; GUI or main thread only.
#pragma once

#include <chrono>
#include <iosfwd>

#include "P00_fp.h"

namespace kalvento {

class TFormMsg;

// The tool's own paper prompt.
inline constexpr const char* kCheckToolPaperPrompt =
    "Nestalo je papira na BON-u ili JOURNAL-u!\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE POLUGU!\n\n3. ZATVORITE "
    "POKLOPAC!\n\nPritisnite OK kada ga zamenite";

class MsgFormOperator final : public FPOperator {
 public:
  explicit MsgFormOperator(TFormMsg& window) : window_(window) {}

  void PaperOut() override;
  // The tool makes no start-up probe; a scan reports a silent port itself.
  void CommunicationLost() override {}
  void ShowText(const std::string& text) override;

 private:
  TFormMsg& window_;
};

class ConsoleOperator final : public FPOperator {
 public:
  static constexpr int kPaperPrompts = 12;
  static constexpr std::chrono::milliseconds kPaperPause{5000};

  explicit ConsoleOperator(std::ostream& out, std::chrono::milliseconds paperPause = kPaperPause)
      : out_(out), paperPause_(paperPause) {}

  // Prints the prompt and waits; throws std::runtime_error after
  // kPaperPrompts prompts of one command.
  void PaperOut() override;
  void CommunicationLost() override {}
  void ShowText(const std::string& text) override;

 private:
  std::ostream& out_;
  const std::chrono::milliseconds paperPause_;
  int prompts_ = 0;
};

}  // namespace kalvento
