// LinkReceiptOperations: the receipt side that the request handlers borrow
// (ReceiptOperations), bound to the link's own parts: the work form's
// CancelOpenReceipt and sale items read from article records with the
// article-record rules (SaleItem, no receipt).
//
// Failures are those of the parts (P30_lnkwork.h, P31_saleitem.h,
// ReceiptFile.h). Borrows the work form and the services, which must outlive
// it. Main thread only.
#pragma once

#include "P30_lnkwork.h"
#include "ReceiptOperations.h"
#include "ReceiptServices.h"

namespace kalvento {

class LinkReceiptOperations final : public ReceiptOperations {
 public:
  LinkReceiptOperations(TFormLnkWork& work, const ReceiptServices& services) : work_(work), services_(services) {}

  void CancelOpenReceipt() override { work_.CancelOpenReceipt(); }
  std::unique_ptr<ArticleItem> ArticleFromRecord(const DataPacket& records, std::size_t row) override;

 private:
  TFormLnkWork& work_;
  const ReceiptServices& services_;
};

}  // namespace kalvento
