// StandInOperations: the day close, exports, receipt cancelling and article
// items that the start-up checks and request handlers borrow, stood in for
// by the smallest code that does the same to the printer and table arts.
//
// The day close prints the Z report on the printer (command 69 "0A"), which
// is what makes the printer idle again; exports and the receipt cancelling
// are recorded. Article items read ART_ID, TAX_ID, PLU_NAZIV and CENA,
// refuse an empty code, group or name with catalogue message 62, and
// program and delete PLUs as the article table does (first PLU 2, "P" +
// tax letter + PLU + "," + price + "," + name; "D" + PLU).
// Each call is recorded in Calls() ("CloseZet", "ResendTurnover 010208
// 290208", ...). Not thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Currency.h"
#include "DataPacket.h"
#include "LinkContext.h"
#include "LinkError.h"
#include "P00_connection.h"
#include "RequestOperations.h"

namespace kalvento::testing {

class StandInOperations final : public RequestOperations {
 public:
  StandInOperations(LinkContext& link, TFormConnection& connection) : link_(link), connection_(connection) {}

  void CloseZet() override {
    calls_.push_back("CloseZet");
    if (BeforeCloseZet) BeforeCloseZet();
    link_.FP().CloseDay();
  }
  void SaveArticles() override { calls_.push_back("SaveArticles"); }
  void ResendTurnover(const std::string& from, const std::string& to) override {
    calls_.push_back("ResendTurnover " + from + " " + to);
  }
  void DeleteOldPeriod(const std::string& from, const std::string& to) override {
    calls_.push_back("DeleteOldPeriod " + from + " " + to);
  }
  void ExportOpenZet() override { calls_.push_back("ExportOpenZet"); }
  void ExportStornoPeriod(const std::string& from, const std::string& to) override {
    calls_.push_back("ExportStornoPeriod " + from + " " + to);
  }
  void CancelOpenReceipt() override {
    calls_.push_back("CancelOpenReceipt");
    // Only a non-fiscal receipt is ever open in these tests.
    link_.FP().CommandRecord.Execute(39, "");
  }

  std::unique_ptr<ArticleItem> ArticleFromRecord(const DataPacket& records, std::size_t row) override;

  const std::vector<std::string>& Calls() const { return calls_; }
  // Runs inside CloseZet before the Z report (to arm a printer fault).
  std::function<void()> BeforeCloseZet;

 private:
  LinkContext& link_;
  TFormConnection& connection_;
  std::vector<std::string> calls_;
};

namespace detail {

inline std::string Text(const DataPacket& records, std::size_t row, const char* name) {
  const auto field = records.FieldIndex(name);
  if (!field || !records.Value(row, *field)) return {};
  return *records.Value(row, *field);
}

class StandInArticle final : public ArticleItem {
 public:
  StandInArticle(LinkContext& link, TFormConnection& connection, const DataPacket& records, std::size_t row)
      : link_(link), connection_(connection) {
    artId_ = Text(records, row, "ART_ID");
    taxId_ = Text(records, row, "TAX_ID");
    name_ = Text(records, row, "PLU_NAZIV");
    price_ = Text(records, row, "CENA");
    if (artId_.empty() || taxId_.empty() || name_.empty()) throw LinkError(link.Messages().GetMsg(62));
    SqlQuery query(connection_);
    if (const auto found = query.SelectFirst("select plu_id from arts where art_id = ?", {artId_})) {
      pluId_ = static_cast<int>(found->Int(0));
    }
  }

  int PluId() const override { return pluId_; }
  std::string ArtId() const override { return artId_; }
  std::string PluNaziv() const override { return name_; }

  void ProgramNew() override {
    SqlQuery query(connection_);
    const auto top = query.SelectFirst("select max(cast(plu_id as int)) from arts");
    const int plu = top && !top->IsNull(0) ? static_cast<int>(top->Int(0)) + 1 : 2;
    const auto price = Currency::Parse(price_);
    link_.FP().ProgramArticle("P" + std::string(1, TFormFP::TaxGroupLetter(std::stoi(taxId_))) +
                              std::to_string(plu) + "," + (price ? price->Format(2) : price_) + "," + name_);
    query.Exec("insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values (?, ?, ?, ?, ?, 'N')",
               {artId_, taxId_, std::to_string(plu), name_, price ? SqlValue(*price) : SqlValue(nullptr)});
    pluId_ = plu;
  }

  void DeleteArticle() override {
    link_.FP().ProgramArticle("D" + std::to_string(pluId_));
    SqlQuery(connection_).Exec("delete from arts where plu_id = ?", {std::to_string(pluId_)});
    pluId_ = 0;
  }

 private:
  LinkContext& link_;
  TFormConnection& connection_;
  std::string artId_, taxId_, name_, price_;
  int pluId_ = 0;
};

}  // namespace detail

inline std::unique_ptr<ArticleItem> StandInOperations::ArticleFromRecord(const DataPacket& records, std::size_t row) {
  return std::make_unique<detail::StandInArticle>(link_, connection_, records, row);
}

}  // namespace kalvento::testing
