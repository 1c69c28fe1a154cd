/*
 * Hands each borrowed operation to the object that owns it and keeps no state besides three
 * references. The day close and the exports go to zets_ with their arguments untouched. Cancelling
 * a receipt first probes the work form and falls back to the printer alone when there is no
 * receipt object yet. An article record is wrapped in an adapter that owns its SaleItem, so the
 * caller's pointer is the only thing keeping that item alive.
 */
#include "LinkOperations.h"

#include "LinkError.h"
#include "P31_saleitem.h"
#include "ReceiptFile.h"

namespace kalvento {
namespace {

class SaleItemArticle final : public ArticleItem {
 public:
  // The record is read while item_ is being built, so a rejected record throws out of
  // ArticleFromRecord() and no item is returned.
  SaleItemArticle(const ReceiptServices& services, const DataPacket& records, std::size_t row)
      : item_(services, LineValues::FromPacket(records, row)) {}

  int PluId() const override { return item_.plu_id; }
  std::string ArtId() const override { return item_.art_id; }
  std::string PluNaziv() const override { return item_.plu_naziv; }
  void ProgramNew() override { item_.ProgramNew(); }
  void DeleteArticle() override { item_.DeleteArticle(); }

 private:
  SaleItem item_;
};

}  // namespace

LinkOperations::LinkOperations(TFormZets& zets, TFormLnkWork& work, const ReceiptServices& services)
    : zets_(zets), work_(work), services_(services) {}

void LinkOperations::CloseZet() { zets_.CloseZet(); }
void LinkOperations::SaveArticles() { zets_.SaveArticles(); }
void LinkOperations::ResendTurnover(const std::string& from, const std::string& to) { zets_.ResendTurnover(from, to); }
void LinkOperations::DeleteOldPeriod(const std::string& from, const std::string& to) {
  zets_.DeleteOldPeriod(from, to);
}
void LinkOperations::ExportOpenZet() { zets_.ExportOpenZet(); }
void LinkOperations::ExportStornoPeriod(const std::string& from, const std::string& to) {
  zets_.ExportStornoPeriod(from, to);
}

void LinkOperations::CancelOpenReceipt() {
  bool haveReceiptObject = true;
  try {
    // Called only to see whether it throws. The flag carries the answer out of the try block, so a
    // LinkError from CancelOpenReceipt() below reaches the caller instead of being taken for a
    // missing receipt object.
    work_.Receipt();
  } catch (const LinkError&) {
    haveReceiptObject = false;
  }
  if (haveReceiptObject) {
    work_.CancelOpenReceipt();
    return;
  }
  // Before the receipt object exists (start-up) only a non-fiscal receipt
  // can be ended.
  try {
    services_.FP.CloseNonFiscalReceipt();
  } catch (const std::exception&) {
    // None was open.
  }
}

std::unique_ptr<ArticleItem> LinkOperations::ArticleFromRecord(const DataPacket& records, std::size_t row) {
  return std::make_unique<SaleItemArticle>(services_, records, row);
}

}  // namespace kalvento
