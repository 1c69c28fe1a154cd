#include "P31_bon.h"

#include "IgnoringFailure.h"
#include "ReceiptFile.h"
#include "Utf8Text.h"

namespace kalvento {

Bon::Bon(const ReceiptServices& services) : services_(services), query_(services.Connection) {}

Bon::~Bon() = default;

void Bon::ReadTrailer() {
  const ReceiptTrailer trailer = ReadReceiptTrailer(services_.Connection);
  Payments = trailer.Payments;
  UserId = trailer.UserId;
  UserName = trailer.UserName;
  HeaderText = trailer.HeaderText;
  CardId = trailer.CardId;
}

void Bon::OpenReceipt() {
  services_.FP.OpenFiscalReceipt();
  ++ReceiptNo;
  Paid = Currency();
  LoadFileNameFromLines();
}

void Bon::CloseReceipt(bool clearLines) {
  services_.FP.CloseFiscalReceipt();
  SaveChange();
  Archive(clearLines);
}

void Bon::SaveChange() {
  const Currency change = Paid - Total();
  if (change > Currency()) query_.Exec("update curr_payments set kusur = ?", {change});
}

void Bon::Archive(bool clearLines) {
  try {
    Transaction transaction(services_.Connection);
    query_.Exec("insert into sales select * from curr_sales");
    query_.Exec("insert into payments select * from curr_payments");
    query_.Exec("delete from curr_payments");
    query_.Exec("delete from curr_sales");
    if (clearLines) query_.Exec("delete from curr_abc");
    transaction.Commit();
  } catch (const std::exception& failure) {
    services_.LinkLog.Write(std::to_string(ReceiptNo) + " " + failure.what());
  }
}

bool Bon::ArchivePending() {
  const auto sales = query_.SelectFirst("select count(*) from curr_sales");
  if (sales && sales->Int(0) > 0) return true;
  const auto payments = query_.SelectFirst("select count(*) from curr_payments");
  return payments && payments->Int(0) > 0;
}

void Bon::StornoAll() {
  for (const SqlRow& row : ReadSaleLines(services_.Connection)) {
    // A lost printer answers none of the remaining lines; each would wait
    // out the whole time-out.
    if (services_.Terminate.Requested()) break;
    if (LineValues::FromRow(row).kolicina <= Currency()) continue;
    IgnoringFailure([&] {
      CurrentItem = std::make_unique<SaleItem>(*this, row);
      CurrentItem->Storno();
    });
    CurrentItem.reset();
  }
  if (!Total().IsZero()) throw LinkError("Exc-102 update");
  query_.Exec("update curr_sales set ind_storno = 'D'");
}

void Bon::PayTotalDefault() {
  try {
    CurrentPayment = std::make_unique<PayItem>(*this, Total(), PayItem::kCash);
    CurrentPayment->Pay();
  } catch (...) {
    CurrentPayment.reset();
    throw;
  }
  CurrentPayment.reset();
}

void Bon::Recover() {
  if (!LinesEmpty()) ReadTrailer();
  TFormFP& fp = services_.FP;
  const int state = fp.GetReceiptState();
  const Currency amount = fp.ReceiptAmount;
  const Currency paidOnPrinter = fp.ReceiptPaid;

  switch (state) {
    case 1:
      LoadReceiptNo();
      LoadFileNameFromLines();
      break;
    case 2:
      LoadReceiptNo();
      LoadFileNameFromLines();
      if (!LinesEmpty() && ReceiptStarted()) {
        // Closed on the printer, never archived: it still has the number it
        // was opened with, one past the last archived one.
        ++ReceiptNo;
        if (PaidInDatabase() != amount) {
          Paid = paidOnPrinter;
          SaveChange();
        }
        Archive(true);
      }
      break;
    case 3:
      LoadReceiptNo();
      ++ReceiptNo;
      LoadFileNameFromLines();
      // The lines stay: the receipt is printed again from the beginning.
      IgnoringFailure([this] { StornoAll(); });
      IgnoringFailure([this] { PayTotalDefault(); });
      IgnoringFailure([this] { CloseReceipt(false); });
      break;
    case 4:
      LoadReceiptNo();
      ++ReceiptNo;
      LoadFileNameFromLines();
      Paid = PaidInDatabase();
      if (Paid != paidOnPrinter) {
        // A payment the printer took whose row was never written.
        CurrentPayment = std::make_unique<PayItem>(*this, paidOnPrinter - Paid, PayItem::kCash);
        try {
          CurrentPayment->Save();
        } catch (...) {
          CurrentPayment.reset();
          throw;
        }
        CurrentPayment.reset();
        Paid = paidOnPrinter;
      }
      IgnoringFailure([this] { PayTotalDefault(); });
      IgnoringFailure([this] { CloseReceipt(true); });
      break;
    default:
      // The state could not be read: the printer and the current rows are
      // left as they are, but the counter goes on from the archive, so the
      // next receipt does not take a number the day has already used.
      LoadReceiptNo();
      break;
  }
}

Currency Bon::Total() {
  if (services_.FP.GetReceiptState() == 0) throw LinkError("Exc-103 FP");
  return services_.FP.ReceiptAmount;
}

void Bon::LoadReceiptNo() {
  ReceiptNo = 0;
  const std::string day = services_.Zets.GetOpenZetId();
  const auto last = query_.SelectFirst("select max(bon_id) poslBon from payments where zet_id = ?", {day});
  if (last && !last->IsNull(0)) ReceiptNo = static_cast<std::int32_t>(last->Int(0));
  if (ReceiptNo != 0) return;
  try {
    // The day close keeps the last number of the closed day here.
    const auto stored = query_.SelectFirst("select vle_value from vle where vle_key = 'BonID'");
    if (stored) ReceiptNo = TextToIntDef(TrimBlanksAndControls(stored->Text(0)), 0);
  } catch (const LinkError&) {
    ReceiptNo = 0;
  }
}

void Bon::LoadFileNameFromLines() {
  const auto header = query_.SelectFirst("select plu_naziv from curr_abc where seq = 0");
  ReceiptFile = header ? header->Text(0) : std::string();
}

bool Bon::LinesEmpty() {
  const auto row = query_.SelectFirst("select count(*) cnt from curr_abc");
  return !row || row->Int(0) == 0;
}

bool Bon::ReceiptStarted() {
  const auto row = query_.SelectFirst("select tax_id from curr_abc where seq = 0");
  return row && row->Text(0) == "S";
}

Currency Bon::PaidInDatabase() {
  const auto row = query_.SelectFirst("select pay_1+pay_2+pay_3+pay_4+pay_5+pay_6 suma from curr_payments");
  return row ? row->Money(0) : Currency();
}

}  // namespace kalvento
