#include "P31_payitem.h"

#include <array>

#include "P00_util.h"
#include "P31_bon.h"

namespace kalvento {
namespace {

const char* Flag(bool yes) { return yes ? "D" : "N"; }

}  // namespace

PayItem::PayItem(Bon& owner, Currency amount, int kind)
    : Owner(owner), PayAmount(amount), PayKind(kind), query_(owner.Services().Connection) {}

char PayItem::Letter(int kind) {
  switch (kind) {
    case kCash:
      return 'P';
    case kKindTwo:
      return 'D';
    case kKindThree:
      return 'C';
    default:
      return '?';
  }
}

void PayItem::Pay(Currency receiptTotal) {
  TFormFP& fp = Owner.Services().FP;
  // Read ahead under the clear; a failure here is no failure of the
  // payment's (Save reads again, and its failure comes after the printer
  // took the payment, as it always did). A clear that never reaches the
  // line leaves the read waiting on the port past this payment, so it owns
  // what it fills.
  figures_ = std::make_shared<std::optional<RowFigures>>();
  Owner.Services().Port.RunDuringNextRead([figures = figures_, &connection = Owner.Services().Connection] {
    try {
      *figures = ReadRowFigures(connection);
    } catch (const std::exception&) {
      figures->reset();
    }
  });
  fp.ClearDisplay();
  fp.Payment(std::string(1, Letter(PayKind)) + PayAmount.Format(2));
  accepted_ = true;
  Save(receiptTotal);
  Owner.Paid += PayAmount;
}

PayItem::RowFigures PayItem::ReadRowFigures(TFormConnection& connection) {
  SqlQuery query(connection);
  RowFigures figures;
  const auto existing = query.SelectFirst("select count(*) cnt from curr_payments");
  figures.rowExists = existing && existing->Int(0) != 0;
  if (figures.rowExists) return figures;
  // The receipt's lines, those with a discount and those cancelled: one
  // pass over curr_sales.
  const auto lines = query.SelectFirst(
      "select count(*), count(case when prc_popust != 0 then 1 end), count(case when ind_storno = 'D' then 1 end)"
      " from curr_sales");
  figures.items = lines ? lines->Int(0) : 0;
  figures.discounted = lines ? lines->Int(1) : 0;
  figures.cancelled = lines ? lines->Int(2) : 0;
  return figures;
}

std::vector<PlannedPayment> PlanPayments(Currency total, const std::array<Currency, 3>& fileAmounts) {
  constexpr int kKinds[] = {PayItem::kKindThree, PayItem::kKindTwo, PayItem::kCash};
  std::vector<PlannedPayment> plan;
  Currency paid;
  for (std::size_t entry = 0; entry < fileAmounts.size(); ++entry) {
    const Currency amount = fileAmounts[entry];
    if (!(total > paid && amount > Currency())) continue;
    paid += amount;
    plan.push_back({kKinds[entry], amount, true});
  }
  if (total > paid || total.IsZero()) plan.push_back({PayItem::kCash, total - paid, false});
  return plan;
}

void PayItem::Save(std::optional<Currency> receiptTotal) {
  if (PayKind < kCash || PayKind > kKindThree) throw LinkError("Nepoznata vrsta placanja " + std::to_string(PayKind));
  std::array<Currency, 6> amounts{};
  amounts[static_cast<std::size_t>(PayKind - 1)] = PayAmount;

  const ReceiptServices& services = Owner.Services();
  // The deferred read is done (the statement gate), or was never handed.
  services.Port.FinishDeferredWork();
  const RowFigures read = figures_ && *figures_ ? **figures_ : ReadRowFigures(services.Connection);
  figures_.reset();
  if (!read.rowExists) {
    const std::int64_t items = read.items;
    const std::int64_t discounted = read.discounted;
    const std::int64_t cancelled = read.cancelled;
    const Currency total = receiptTotal ? *receiptTotal : Owner.Total();
    query_.Exec(
        "insert into curr_payments (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, iznos, kusur, "
        "pay_1, pay_2, pay_3, pay_4, pay_5, pay_6, card_id, items_no, ind_popust, ind_storno) "
        "values (?, ?, ?, null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Owner.OpenDayId(), services.Settings.TerminalNo(), TransactionStamp(services.Time), Owner.ReceiptNo,
         Owner.UserId, total, Currency(), amounts[0], amounts[1], amounts[2], amounts[3], amounts[4], amounts[5],
         SqlValue::TextOrNull(Owner.CardId), static_cast<long long>(items), Flag(discounted != 0),
         Flag(cancelled != 0)});
    return;
  }
  // The table holds only the current receipt's row.
  query_.Exec(
      "update curr_payments set pay_1 = pay_1 + ?, pay_2 = pay_2 + ?, pay_3 = pay_3 + ?, "
      "pay_4 = pay_4 + ?, pay_5 = pay_5 + ?, pay_6 = pay_6 + ?, card_id = ?",
      {amounts[0], amounts[1], amounts[2], amounts[3], amounts[4], amounts[5], SqlValue::TextOrNull(Owner.CardId)});
}

}  // namespace kalvento
