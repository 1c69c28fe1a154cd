// RequestOperations: what the start-up checks and the request handlers borrow
// from the day close, the exports and the receipt machinery.
//
// The checks (TFormCommonLink) and the handlers of command, text and article
// files (RequestHandlers) call these operations by the names the rest of the
// link gives them; the application binds them to the real day close
// (TFormZets), exports, receipt handler and sale items. Keeping them behind
// this door lets both sides be built and tested on their own.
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

// The day close with the Z report (TFormZets::CloseZet).
class DayClose {
 public:
  virtual ~DayClose() = default;
  virtual void CloseZet() = 0;
};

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

class RequestOperations : public DayClose {
 public:
  // Exports and database tasks of the command files. Periods are the two
  // DDMMYY texts of a "DDMMYY-DDMMYY" parameter, passed on as written.
  virtual void SaveArticles() = 0;
  virtual void ResendTurnover(const std::string& from, const std::string& to) = 0;
  virtual void DeleteOldPeriod(const std::string& from, const std::string& to) = 0;
  virtual void ExportOpenZet() = 0;
  virtual void ExportStornoPeriod(const std::string& from, const std::string& to) = 0;

  // Ends a receipt left open on the printer: a non-fiscal one is closed, a
  // fiscal one is cancelled or paid out.
  virtual void CancelOpenReceipt() = 0;

  // The article of record `row` of an article file's packet. Throws when the
  // record breaks a rule (an empty name: catalogue message 62, ...).
  virtual std::unique_ptr<ArticleItem> ArticleFromRecord(const DataPacket& records, std::size_t row) = 0;
};

}  // namespace kalvento
