// ReceiptOperations: what the request handlers borrow from the receipt
// machinery: ending a receipt left open on the printer, and the article items
// of article files (the sale item read from an article record).
//
// The application binds them to the work form's receipt handler and to
// SaleItem; keeping them behind this door lets the handlers be built and
// tested on their own.
//
// Every operation reports a failure as an exception whose what() is the
// operator's text (LinkError, or FPCommandError from the printer object); a
// lost printer has asked the application to terminate before the exception
// leaves (TerminateRequest). Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "DataPacket.h"

namespace kalvento {

// One article of an article file, read with the sale item's article-record
// rules (no receipt, quantity rules off; price, tax group and name rules on).
// It keeps the printer's article memory and table arts in step for its
// article. Destroyed after one operation.
class ArticleItem {
 public:
  virtual ~ArticleItem() = default;
  // The article's PLU; 0 while arts does not know the article.
  virtual int PluId() const = 0;
  virtual std::string ArtId() const = 0;
  // The name as cleaned for the printer.
  virtual std::string PluNaziv() const = 0;
  // Programs the unknown article under the next free PLU and records it in arts.
  virtual void ProgramNew() = 0;
  // Deletes the known article from the printer and arts; PluId() is 0 afterwards.
  virtual void DeleteArticle() = 0;
};

class ReceiptOperations {
 public:
  virtual ~ReceiptOperations() = default;

  // Ends a receipt left open on the printer: a non-fiscal one is closed, a
  // fiscal one is cancelled or paid out.
  virtual void CancelOpenReceipt() = 0;

  // The article of record `row` of an article file's packet. Throws when the
  // record breaks a rule (an empty name: catalogue message 62, ...).
  virtual std::unique_ptr<ArticleItem> ArticleFromRecord(const DataPacket& records, std::size_t row) = 0;
};

}  // namespace kalvento
