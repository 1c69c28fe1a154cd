// Interruptions: receipts cut short at known points, and the receipts the
// tests of the recovery send, shared by those tests.
//
//   LinkRig rig;
//   rig.Start();
//   Interrupt(rig, InterruptionAt(3));   // one line sold, the printer gone, restarted
//   rig.RecoverAtStart();
//   ExpectEachReceiptOnce(rig, {kFirstReceipt});
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkRig.h"

namespace kalvento::testing {

inline const FileLine kBread{"1001", "0", "Hleb", "45.00", "1"};
inline const FileLine kMilk{"1002", "0", "Mleko", "120.50", "1"};
inline const FileLine kCheese{"1003", "0", "Sir", "300.00", "1"};
inline const FileLine kPay1{"PAY_1", "", "", "30", ""};
inline const FileLine kPay2{"PAY_2", "", "", "20", ""};
// ABC_1 sells bread and milk (165.50); ABC_2 cheese (300.00).
inline const SentReceipt kFirstReceipt{"ABC_1.mlx", {"Hleb", "Mleko"}};
inline const SentReceipt kSecondReceipt{"ABC_2.mlx", {"Sir"}};

// Where ABC_1 is cut short, and the printer's receipt state that leaves.
struct Interruption {
  int state;
  const char* what;
  std::vector<FileLine> file;
  int command;  // the printer falls silent at this request ...
  int occurrence;
  bool delivered;  // ... after executing it (its reply lost), or before
};

// State 2: closed on the printer, not archived; 3: open, one line sold;
// 4: open, the first of two payments taken and the second one's reply lost.
inline Interruption InterruptionAt(int state) {
  switch (state) {
    case 2:
      return {2, "closed, not archived", {kBread, kMilk, EndLine()}, 56, 1, true};
    case 3:
      return {3, "open, one line sold", {kBread, kMilk, EndLine()}, 52, 2, false};
    default:
      return {4, "open, payment begun", {kBread, kMilk, EndLine(), kPay1, kPay2}, 53, 2, true};
  }
}

// Drops ABC_1 and runs a work pass with the printer falling silent as
// `where` says; then the link is stopped as a kill would stop it and started
// again (the recovery not yet run).
inline void Interrupt(LinkRig& rig, const Interruption& where) {
  rig.DropReceipt("ABC_1.mlx", where.file);
  rig.Line().CutAtCommand(where.command, where.occurrence, where.delivered);
  rig.RunPass();
  ASSERT_TRUE(rig.Line().IsCut());
  ASSERT_TRUE(rig.Answer("Comm.err").has_value());
  rig.Stop();
  rig.Start();
  ASSERT_EQ(rig.FP().GetReceiptState(), where.state);
}

// Prints ABC_2 through a work pass: the receipt side must be clean again.
inline void PrintSecondReceipt(LinkRig& rig) {
  rig.DropReceipt("ABC_2.mlx", {kCheese, EndLine()});
  rig.RunPass();
}

}  // namespace kalvento::testing
