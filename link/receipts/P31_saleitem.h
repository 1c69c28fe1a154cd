// SaleItem: one receipt line or one article record, and the article table
// arts that maps the point-of-sale programs' article codes to the printer's
// article numbers (PLU).
//
// The printer sells only articles programmed in its memory. An article is
// programmed the first time it is sold (ProgramNew: the next free PLU, the
// first being 2, since PLU 1 is the printer's placeholder), its price is
// reprogrammed when it changes (UpdatePrice), and lines are sold and
// cancelled by PLU (Sell, Storno). Every sold line becomes a curr_sales row
// (in the transaction of the caller's, when one is open): at once, or with
// the receipt's other rows (SaleRowsToWrite); a cancellation marks the sale
// it reverses with ind_storno "D".
//
// Printer texts: "P" + tax letter + PLU + "," + price + "," + name (new
// article), "C" + PLU + "," + price (price), "D" + PLU (delete), "S" + PLU
// [+ "*" + quantity with three decimals] (sale), the sale text with "-" after
// its first character (cancellation). Prices with two decimals.
//
// Errors: the constructors throw the line rules' texts (LinkError); the
// printer operations wrap any failure as "Artikal: " + art_id + CR LF + the
// failure's text. When programming fails no arts row is written.
//
// An item lives for one operation. It borrows the services (and the owner),
// which must outlive it. GUI thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "ArticleInFlight.h"
#include "Currency.h"
#include "P00_connection.h"
#include "ReceiptFile.h"
#include "ReceiptServices.h"

namespace kalvento {

class Bon;

// The curr_sales rows of the sales a receipt made, written together after
// its last sale instead of one between two sales: nothing the printer is
// sent before the rows' commit depends on them (they are committed, with
// the mark "S", before the first payment), so they can be written while a
// read is on the line (PrinterPort::RunDuringNextRead).
//
//   SaleRowsToWrite rows;
//   item.Sell(rows);           // the printer sold it; its row waits here
//   rows.WriteAll();           // before anything reads curr_sales, then commit
//
// Statements that read curr_sales (a cancellation's look-up) must come after
// WriteAll. Not thread-safe.
class SaleRowsToWrite {
 public:
  void Add(std::function<void()> write) { rows_.push_back(std::move(write)); }
  // Writes the rows waiting, in the order of their sales. Each is taken out
  // before it is written: a row whose write failed is not written again
  // (as a sale's row that failed at once was not). Throws the first
  // failure; the rows after it still wait.
  void WriteAll();
  // Forgets the rows waiting (the receipt's handling ends).
  void Drop() { rows_.clear(); }
  bool Empty() const { return rows_.empty(); }

 private:
  std::deque<std::function<void()>> rows_;
};

class SaleItem {
 public:
  // A receipt line of curr_abc, with the quantity rules.
  SaleItem(Bon& owner, const SqlRow& row);
  // An article record of an article file: no owner, no quantity rules.
  SaleItem(const ReceiptServices& services, const LineValues& record);
  // The cancellation of the not yet cancelled sale of `artId` with the
  // quantity |kolicina| in the current receipt (the earliest such sale).
  // Throws "Exc-101 select - storno item not exist" when there is none.
  SaleItem(Bon& owner, const std::string& artId, Currency kolicina);
  SaleItem(const SaleItem&) = delete;
  SaleItem& operator=(const SaleItem&) = delete;

  // Fills the members from `values` applying the line rules in their order
  // (the quantity rules only when `quantityRules`); the first broken rule
  // throws its message. Looks plu_id up in arts (0 when unknown), with the
  // price arts holds, unless the owner's preparation of the receipt found
  // the article already (Bon::PreparedPlu).
  void ReadFields(const LineValues& values, bool quantityRules);

  // Article table and printer memory in step for this article.
  void UpdatePrice();  // known article: "C…" when the price differs from arts
  void ProgramNew();   // unknown article: "P…" under NextPluBase() + 1, arts row
  // The same as one change of a series (ArticleInFlight.h): its arts row
  // waits, uncommitted, for the series' next change or its End.
  void ProgramNew(ArticleChangeSeries& changes);
  void DeleteArticle();  // "D…" and its arts rows; nothing when plu_id is 0

  // On an open fiscal receipt: sale (with its curr_sales row) and cancellation.
  void Sell();
  // A sale whose curr_sales row is handed to `rows` to be written later,
  // with the owner's day (Bon::OpenDayId) read when it is written; its
  // failure is wrapped as "Artikal: ..." as a sale's is. The owner must
  // outlive the rows.
  void Sell(SaleRowsToWrite& rows);
  void Storno();

  // The largest PLU in arts; 1 when arts is empty or unreadable.
  int NextPluBase();
  // fp_command = "S" + PLU [+ "*" + |kolicina| with three decimals]; the
  // quantity part when |kolicina| is not 1 or UvekPunNaziv is set. Throws
  // "Kolicina < 0 - sale or storno" for a negative quantity.
  void BuildSaleText();
  // fp_command with "-" after its first character.
  void MakeStornoText();
  // iznos = cena x kolicina cut to four decimals, then rounded half up to
  // hundredths (3 x 1.005 = 3.02).
  void ComputeAmount();
  // Marks the sale this item stands for (its dtm_tran, article and quantity)
  // as cancelled.
  void MarkCancelled();

  // Fields, named as the columns they come from and go to.
  std::string art_id;
  int plu_id = 0;
  Currency kolicina;
  Currency cena;
  Currency iznos;
  Currency prc_popust;
  std::string dtm_tran;
  std::string fp_command;
  std::string tax_id;
  std::string plu_naziv;

 private:
  SaleItem(const ReceiptServices& services, Bon* owner);
  // Sends the article command `command` with `article` recorded as under
  // way (begun in `changes`), then `record`s the change in arts in the
  // transaction that moves the record on or removes it (ArticleInFlight.h).
  template <typename Record>
  void ChangeArticle(ArticleChangeSeries& changes, const ArticleInFlight& article, const std::string& command,
                     Record record);
  // Runs a printer operation, wrapping its failure as "Artikal: ...".
  template <typename Operation>
  void AsArticle(Operation operation);
  // The tax group number of tax_id, checked against the printer's groups.
  int TaxGroup() const;
  std::string PriceText() const { return cena.Format(2); }

  const ReceiptServices& services_;
  Bon* const owner_;
  // The price arts held when plu_id was looked up (or as UpdatePrice left
  // it); nullopt when not read.
  std::optional<Currency> artsPrice_;
  SqlQuery query_;
};

}  // namespace kalvento
