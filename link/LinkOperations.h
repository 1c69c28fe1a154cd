// LinkOperations: the day close, exports, receipt cancelling and article
// items of the running link, as the start-up checks and the request handlers
// borrow them (RequestOperations).
//
// Each operation passes straight to the part that owns it: the day close and
// exports to TFormZets, the cancelling of an open receipt to the work form
// (TFormLnkWork::CancelOpenReceipt, which also closes a non-fiscal receipt),
// article records to SaleItem with the article-record rules. Failures pass on
// unchanged (the operator's text). Borrows everything; all must outlive it.
// Main thread only.
#pragma once

#include "P30_lnkwork.h"
#include "P32_zets.h"
#include "ReceiptServices.h"
#include "RequestOperations.h"

namespace kalvento {

class LinkOperations final : public RequestOperations {
 public:
  LinkOperations(TFormZets& zets, TFormLnkWork& work, const ReceiptServices& services);

  void CloseZet() override;
  void SaveArticles() override;
  void ResendTurnover(const std::string& from, const std::string& to) override;
  void DeleteOldPeriod(const std::string& from, const std::string& to) override;
  void ExportOpenZet() override;
  void ExportStornoPeriod(const std::string& from, const std::string& to) override;
  void CancelOpenReceipt() override;
  std::unique_ptr<ArticleItem> ArticleFromRecord(const DataPacket& records, std::size_t row) override;

 private:
  TFormZets& zets_;
  TFormLnkWork& work_;
  const ReceiptServices& services_;
};

}  // namespace kalvento
