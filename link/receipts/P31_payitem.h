// PayItem: one payment of the receipt being printed.
//
// Payment kinds, the letter sent to the printer (command 53) and the column
// of curr_payments the amount is added to:
//   1  "P"  pay_1   (PAY_3 of the receipt file; the unpaid rest; recovery)
//   2  "D"  pay_2   (PAY_2)
//   3  "C"  pay_3   (PAY_1)
// The receipt's one curr_payments row is inserted by its first payment
// (with the printer's receipt total, the number of sale rows and the
// discount and cancellation flags) and added to by every further one.
//
// A payment the printer accepted is recorded with its kind at once, before
// the printer is asked anything else: the receipt total it needs comes from
// before the payment, and what the row reads of the receipt (whether its row
// exists, the sale rows' counts), which the payment does not change, is read
// while the display clear before it is on the line (read again after the
// payment when that read failed). So a failure after the printer took the payment never
// looks like a refused payment (Accepted() tells the two apart).
//
// Errors: Pay throws the printer's failure (FPCommandError) or the
// database's (LinkError); Save the database's. The owner's Paid grows only
// when both the printer and the database took the payment.
// Lives for one payment; borrows its owner, which must outlive it.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Currency.h"
#include "P00_connection.h"

namespace kalvento {

class Bon;

class PayItem {
 public:
  static constexpr int kCash = 1;       // "P"
  static constexpr int kKindTwo = 2;    // "D"
  static constexpr int kKindThree = 3;  // "C"

  // kind: 1 to 3.
  PayItem(Bon& owner, Currency amount, int kind);
  PayItem(const PayItem&) = delete;
  PayItem& operator=(const PayItem&) = delete;

  // Clears the customer display, sends the payment (letter + amount with two
  // decimals), records it and adds it to the owner's Paid. `receiptTotal`:
  // the printer's receipt total read before the payment (a new row's iznos).
  void Pay(Currency receiptTotal);
  // True once the printer took the payment (whatever failed after it).
  bool Accepted() const { return accepted_; }
  // Records the payment in curr_payments without the printer. A new row's
  // iznos is `receiptTotal`, or the printer's total (Total()) when none is
  // given.
  void Save(std::optional<Currency> receiptTotal = std::nullopt);

  // The printer's letter of a kind; '?' outside 1..3.
  static char Letter(int kind);

  Bon& Owner;
  const Currency PayAmount;
  const int PayKind;

 private:
  // What Save reads before it writes: whether the receipt's row exists, and
  // for a new row the sale rows' counts.
  struct RowFigures {
    bool rowExists = false;
    std::int64_t items = 0;
    std::int64_t discounted = 0;
    std::int64_t cancelled = 0;
  };
  static RowFigures ReadRowFigures(TFormConnection& connection);

  SqlQuery query_;
  bool accepted_ = false;
  // Read ahead while the clear was on the line; shared with the port's job.
  std::shared_ptr<std::optional<RowFigures>> figures_;
};

// One payment PayAll makes, in its order.
struct PlannedPayment {
  int kind;
  Currency amount;
  bool fileAmount;  // one of the file's PAY_ lines (not the rest)
};
// The payments of a receipt of `total` whose file names the amounts
// `fileAmounts` (PAY_1, PAY_2, PAY_3): each file amount with kinds 3, 2, 1
// while the total is not covered, then the rest (or 0.00 for a total of
// 0.00) with kind 1.
std::vector<PlannedPayment> PlanPayments(Currency total, const std::array<Currency, 3>& fileAmounts);

}  // namespace kalvento
