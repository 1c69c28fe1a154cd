// Bon: the receipt object. One per link process; it holds the state of the
// receipt being printed and the receipt counter for the life of the link.
//
// The receipt's lines stay in curr_abc from loading until it is archived;
// the header row (seq 0) carries tax_id "0" until the fiscal receipt is
// opened on the printer and "S" from then on. Every sale the printer accepts
// is at once a curr_sales row and every payment an amount in the one
// curr_payments row, so the database always shows what the printer holds;
// Archive moves both into sales and payments.
//
// ReceiptNo is loaded once at start-up (Recover) and counts up by one at
// every OpenReceipt, across day closes; every row of a receipt carries it as
// bon_id.
//
// Errors: operations throw LinkError (database, "Exc-10x" texts) or the
// printer object's FPCommandError; Archive never throws (a failure is a line
// in the link log and leaves every current row where it was).
// Borrows the services, which must outlive it. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Currency.h"
#include "P00_connection.h"
#include "P31_payitem.h"
#include "P31_saleitem.h"
#include "ReceiptServices.h"

namespace kalvento {

class Bon {
 public:
  explicit Bon(const ReceiptServices& services);
  ~Bon();
  Bon(const Bon&) = delete;
  Bon& operator=(const Bon&) = delete;

  const ReceiptServices& Services() const { return services_; }

  // The keyword lines after the end line into Payments, UserId, UserName,
  // HeaderText and CardId.
  void ReadTrailer();

  // Opens the fiscal receipt (48); then ReceiptNo + 1, Paid 0 and the file
  // name from the header row. A refusal passes on before the counter moves.
  void OpenReceipt();
  // Closes the fiscal receipt (56), records the change, archives. Failures
  // of the first two pass on.
  void CloseReceipt(bool clearLines);
  // kusur = Paid - Total() when more was paid than the total.
  void SaveChange();
  // Moves curr_sales into sales and curr_payments into payments and, when
  // `clearLines`, empties curr_abc, all in one transaction: the current rows
  // are deleted only together with a successful copy. A failure writes
  // ReceiptNo + " " + its text into the link log and keeps every row.
  void Archive(bool clearLines);
  // True when curr_sales or curr_payments hold rows, which between receipts
  // only a failed archive leaves behind.
  bool ArchivePending();
  // Cancels every sold line of the open receipt (refusals are skipped), then
  // marks all sale rows cancelled; throws "Exc-102 update" when the
  // printer's total is not 0 afterwards.
  void StornoAll();
  // Pays the printer's whole receipt total with kind 1.
  void PayTotalDefault();
  // Start-up: brings an interrupted receipt to its end by the printer's
  // receipt state (1 idle, 2 closed, 3 open, 4 open with payment) and loads
  // ReceiptNo. State 0 (unreadable) touches neither the printer nor the
  // current rows and only loads ReceiptNo.
  void Recover();

  // The printer's receipt total; throws "Exc-103 FP" when the receipt state
  // cannot be read.
  Currency Total();
  // The last archived number of the open day, else vle BonID, else 0.
  void LoadReceiptNo();
  // ReceiptFile from the header row; empty when there is none.
  void LoadFileNameFromLines();
  bool LinesEmpty();
  // True when the header row carries "S".
  bool ReceiptStarted();
  // The sum of the payment kinds in curr_payments; 0 without a row.
  Currency PaidInDatabase();

  Currency Paid;
  std::unique_ptr<SaleItem> CurrentItem;
  std::unique_ptr<PayItem> CurrentPayment;
  std::int32_t ReceiptNo = 0;
  std::string ReceiptFile;
  std::string CardId;
  std::string UserId;
  std::string UserName;
  std::string HeaderText;
  std::array<Currency, 3> Payments{};

 private:
  const ReceiptServices services_;
  SqlQuery query_;
};

}  // namespace kalvento
