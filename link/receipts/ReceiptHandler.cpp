// The receipt handler of the work form: from a receipt file to one fiscal
// receipt, the sales tables and the answer.
#include <QCoreApplication>

#include "IgnoringFailure.h"
#include "P00_util.h"
#include "P30_lnkwork.h"
#include "P31_bon.h"
#include "ReceiptFile.h"

namespace kalvento {
namespace {

constexpr int kPrinterLostMessage = 1;
constexpr int kDisplayCableMessage = 2;
constexpr int kReceiptHeaderLine = 9;

// A lost printer is noticed once the events it queued (the request to end
// the program among them) have been seen.
void ProcessPendingEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

void TFormLnkWork::SetReceipt(std::unique_ptr<Bon> receipt) { receipt_ = std::move(receipt); }

Bon& TFormLnkWork::Receipt() {
  if (!receipt_) throw LinkError("Racun nije pripremljen (nema objekta racuna)");
  return *receipt_;
}

void TFormLnkWork::HandleReceiptFile(const std::string& file, const std::string& source) {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  try {
    ArchiveLeftovers(file, source);
    LoadReceiptFile(file, source);
    services.FP.ClearDisplay();
    if (!services.FP.IsDisplayConnected()) {
      services.Terminate.Request();
      throw LinkError(services.Messages.GetMsg(kDisplayCableMessage));
    }
    PrepareReceipt();
    PrintReceipt();
  } catch (const std::exception& failure) {
    ProcessPendingEvents();
    if (services.Terminate.Requested()) {
      // The lines stay in curr_abc: the next start finishes the receipt.
      WriteAnswer("Comm.err", failure.what(), false);
      return;
    }
    try {
      SqlQuery(services.Connection).Exec("delete from curr_abc");
    } catch (const std::exception& cleanup) {
      services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + cleanup.what());
    }
    WriteAnswer(file.empty() ? bon.ReceiptFile : file, failure.what(), false);
    return;
  }
  AnswerPrintedReceipt();
}

void TFormLnkWork::AnswerPrintedReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  // The receipt is printed and archived. Whatever fails from here on, the
  // producer must hear ".ok": an error would invite it to send the receipt
  // again, and the printer would print a second fiscal receipt.
  std::string total;
  std::string printerLost;
  try {
    total = bon.Total().Format(2);
  } catch (const std::exception& failure) {
    // The printer went quiet after the close; the archived payment row holds
    // the same total. A lost printer still ends the link afterwards.
    services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + failure.what());
    total = ArchivedTotal(bon);
    ProcessPendingEvents();
    if (services.Terminate.Requested()) printerLost = failure.what();
  }
  if (services.Settings.SaljiRacunUvek()) {
    try {
      services.Zets.ExportReceipt(bon.ReceiptNo);
    } catch (const std::exception& failure) {
      services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + failure.what());
    }
  }
  WriteAnswer(bon.ReceiptFile, total, true);
  if (!printerLost.empty()) WriteAnswer("Comm.err", printerLost, false);
}

std::string TFormLnkWork::ArchivedTotal(Bon& bon) {
  const ReceiptServices& services = bon.Services();
  try {
    const auto row = SqlQuery(services.Connection)
                         .SelectFirst("select iznos from payments where zet_id = ? and bon_id = ?",
                                      {services.Zets.GetOpenZetId(), static_cast<std::int64_t>(bon.ReceiptNo)});
    if (row && !row->IsNull(0)) return row->Money(0).Format(2);
  } catch (const std::exception& failure) {
    services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + failure.what());
  }
  return bon.Paid.Format(2);
}

void TFormLnkWork::ArchiveLeftovers(const std::string& file, const std::string& source) {
  Bon& bon = Receipt();
  // Between receipts the current tables are empty; rows found here belong to
  // a receipt closed earlier whose archive failed. A new file's lines must
  // not be added to old ones; a reprint (empty name) keeps its own lines.
  const bool newFile = !file.empty();
  const auto leftovers = [&] { return bon.ArchivePending() || (newFile && !bon.LinesEmpty()); };
  if (!leftovers()) return;
  bon.Archive(newFile);
  if (!leftovers()) return;
  // Not printed; the producer hears so and may send it again later.
  if (newFile) DeleteFileNamed(source.empty() ? bon.Services().Settings.GetToFPDir() + "/" + file : source);
  throw LinkError("Racun nije stampan: prethodni racun nije prenet u arhivu baze (videti LINK_log.txt)");
}

void TFormLnkWork::LoadReceiptFile(const std::string& file, const std::string& source) {
  const ReceiptServices& services = Receipt().Services();
  LoadReceiptLines(services.Connection, services.Messages, services.Settings.GetToFPDir(), file, source);
}

void TFormLnkWork::PrepareReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  CheckReceiptStructure(services.Connection, services.Messages);
  bon.ReadTrailer();
  services.FP.SetOperatorName(bon.UserName);
  services.FP.SetHeaderLine(kReceiptHeaderLine, bon.HeaderText);

  for (const SqlRow& row : ReadSaleLines(services.Connection)) {
    try {
      bon.CurrentItem = std::make_unique<SaleItem>(bon, row);
      if (bon.CurrentItem->plu_id > 0) {
        bon.CurrentItem->UpdatePrice();
      } else {
        bon.CurrentItem->ProgramNew();
      }
      bon.CurrentItem.reset();
    } catch (const std::exception& failure) {
      bon.CurrentItem.reset();
      throw LinkError("Red " + row.Text("seq") + " : " + failure.what());
    }
  }
}

void TFormLnkWork::PrintReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  try {
    bon.OpenReceipt();
    SqlQuery(services.Connection).Exec("update curr_abc set tax_id = 'S' where seq = 0");
    for (const SqlRow& row : ReadSaleLines(services.Connection)) {
      bon.CurrentItem = std::make_unique<SaleItem>(bon, row);
      if (bon.CurrentItem->kolicina > Currency()) {
        bon.CurrentItem->Sell();
        bon.CurrentItem.reset();
      } else {
        const std::string artId = bon.CurrentItem->art_id;
        const Currency quantity = bon.CurrentItem->kolicina;
        bon.CurrentItem.reset();
        bon.CurrentItem = std::make_unique<SaleItem>(bon, artId, quantity);
        bon.CurrentItem->Storno();
        bon.CurrentItem.reset();
      }
    }
    IgnoringFailure([&] { services.FP.ReadStatus(); });
    PayAll();
    bon.CloseReceipt(true);
  } catch (const std::exception& failure) {
    bon.CurrentItem.reset();
    bon.CurrentPayment.reset();
    ProcessPendingEvents();
    if (services.Terminate.Requested()) throw LinkError(services.Messages.GetMsg(kPrinterLostMessage));
    CancelOpenReceipt();
    throw LinkError(failure.what());
  }
}

void TFormLnkWork::CancelOpenReceipt() {
  Bon* bon = receipt_.get();
  if (bon == nullptr) return;
  TFormFP& fp = bon->Services().FP;
  IgnoringFailure([&] { fp.CloseNonFiscalReceipt(); });
  int state = 0;
  IgnoringFailure([&] { state = fp.GetReceiptState(); });
  if (state != 3 && state != 4) return;
  if (state == 3) IgnoringFailure([&] { bon->StornoAll(); });
  IgnoringFailure([&] { bon->PayTotalDefault(); });
  IgnoringFailure([&] { bon->CloseReceipt(true); });
}

void TFormLnkWork::PayAll() {
  Bon& bon = Receipt();
  const Currency total = bon.Total();
  Currency paid;
  // PAY_1, PAY_2, PAY_3 of the file, paid with kinds 3, 2 and 1.
  constexpr int kKinds[] = {PayItem::kKindThree, PayItem::kKindTwo, PayItem::kCash};
  for (std::size_t entry = 0; entry < bon.Payments.size(); ++entry) {
    const Currency amount = bon.Payments[entry];
    if (!(total > paid && amount > Currency())) continue;
    paid += amount;
    try {
      bon.CurrentPayment = std::make_unique<PayItem>(bon, amount, kKinds[entry]);
      bon.CurrentPayment->Pay();
      bon.CurrentPayment.reset();
    } catch (const std::exception&) {
      // The printer would not take the file's amount: the whole total is
      // paid in cash instead, and the receipt still goes through.
      bon.CurrentPayment.reset();
      bon.PayTotalDefault();
      return;
    }
  }
  if (total > paid || total.IsZero()) {
    try {
      bon.CurrentPayment = std::make_unique<PayItem>(bon, total - paid, PayItem::kCash);
      bon.CurrentPayment->Pay();
    } catch (...) {
      bon.CurrentPayment.reset();
      throw;
    }
    bon.CurrentPayment.reset();
  }
}

}  // namespace kalvento
