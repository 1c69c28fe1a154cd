#include "LinkReceiptOperations.h"

#include <memory>

#include "P31_saleitem.h"
#include "ReceiptFile.h"

namespace kalvento {
namespace {

// A sale item read from an article record, as the article handler uses it.
class SaleItemArticle final : public ArticleItem {
 public:
  SaleItemArticle(const ReceiptServices& services, const LineValues& record) : item_(services, record) {}

  int PluId() const override { return item_.plu_id; }
  std::string ArtId() const override { return item_.art_id; }
  std::string PluNaziv() const override { return item_.plu_naziv; }
  void ProgramNew() override { item_.ProgramNew(); }
  void DeleteArticle() override { item_.DeleteArticle(); }

 private:
  SaleItem item_;
};

}  // namespace

std::unique_ptr<ArticleItem> LinkReceiptOperations::ArticleFromRecord(const DataPacket& records, std::size_t row) {
  return std::make_unique<SaleItemArticle>(services_, LineValues::FromPacket(records, row));
}

}  // namespace kalvento
