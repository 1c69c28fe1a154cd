#include "P31_saleitem.h"

#include "ArticleInFlight.h"
#include "CodePage.h"
#include "P00_util.h"
#include "P31_bon.h"
#include "Utf8Text.h"

namespace kalvento {
namespace {

const Currency kMaxPrice = Currency::FromInteger(990000);
// The limits themselves are allowed: at the top price a quantity of 10 makes exactly 9900000 and
// passes the amount check, while 11 makes 10890000 and is refused.
const Currency kMaxAmount = Currency::FromInteger(9900000);
const Currency kOne = Currency::FromInteger(1);
// Half a hundredth: added before the cut that rounds an amount to hundredths.
const Currency kHalfHundredth = Currency::FromUnits(50);

bool IsBlank(std::string_view text) { return TrimBlanksAndControls(text).empty(); }

Currency Magnitude(Currency value) { return value < Currency() ? -value : value; }

}  // namespace

SaleItem::SaleItem(const ReceiptServices& services, Bon* owner)
    : services_(services), owner_(owner), query_(services.Connection) {}

SaleItem::SaleItem(Bon& owner, const SqlRow& row) : SaleItem(owner.Services(), &owner) {
  ReadFields(LineValues::FromRow(row), true);
}

// No receipt belongs to such an item, so the quantity checks are skipped and InsertSale refuses
// it.
SaleItem::SaleItem(const ReceiptServices& services, const LineValues& record) : SaleItem(services, nullptr) {
  ReadFields(record, false);
}

// Loads the sale to be cancelled from its own row, so Storno reuses the stored command text and
// time stamp. The sign of the quantity does not matter: -2 finds the row sold with 2.
SaleItem::SaleItem(Bon& owner, const std::string& artId, Currency quantity) : SaleItem(owner.Services(), &owner) {
  // The earliest such sale: a receipt that sells the same article and
  // quantity twice has its sales cancelled in the order they were made.
  const auto row = query_.SelectFirst(
      "select * from curr_sales where art_id = ? and kolicina = ? and ind_storno = 'N' order by dtm_tran",
      {artId, Magnitude(quantity)});
  if (!row) throw LinkError("Exc-101 select - storno item not exist");
  ReadFields(LineValues::FromRow(*row), true);
}

void SaleItem::ReadFields(const LineValues& values, bool quantityRules) {
  const Msg& messages = services_.Messages;
  art_id = values.art_id;
  if (IsBlank(art_id)) throw LinkError(messages.GetMsg(receipt_msg::kMissing));

  cena = values.cena;
  if (cena <= Currency() || cena > kMaxPrice) throw LinkError(messages.GetMsg(receipt_msg::kPrice));

  kolicina = values.kolicina;
  if (quantityRules) {
    if (kolicina.IsZero() || !QuantityFormFits(kolicina)) throw LinkError(messages.GetMsg(receipt_msg::kQuantity));
    // A cancelling line's amount is negative and passes.
    if (cena.MulCut(kolicina) > kMaxAmount) throw LinkError(messages.GetMsg(receipt_msg::kAmount));
  }

  tax_id = values.tax_id;
  if (IsBlank(tax_id)) throw LinkError(messages.GetMsg(receipt_msg::kMissing));
  TaxGroup();

  plu_naziv = CleanArticleName(values.plu_naziv);
  if (plu_naziv.empty()) throw LinkError(messages.GetMsg(receipt_msg::kMissing));
  // Before anything reaches the printer: it holds only its code page's
  // characters, and one line.
  CheckArticleName(art_id, plu_naziv, services_.FP.Settings().CodePage);

  dtm_tran = values.dtm_tran.empty() ? TransactionStamp(services_.Time) : values.dtm_tran;
  fp_command = values.fp_command;

  // The receipt's preparation found or programmed the article already.
  if (const std::optional<int> prepared = owner_ != nullptr ? owner_->PreparedPlu(art_id) : std::nullopt) {
    plu_id = *prepared;
    return;
  }
  // Read for the whole receipt at its preparation (Bon::ReadArticles).
  if (const std::optional<Bon::ArticleRow> carried = owner_ != nullptr ? owner_->TakeArticle(art_id) : std::nullopt) {
    plu_id = carried->plu;
    artsPrice_ = carried->price;
    return;
  }
  const auto article = query_.SelectFirst("select plu_id, cena from arts where art_id = ?", {art_id});
  plu_id = article ? TextToIntDef(article->Text(0), 0) : 0;
  if (article) artsPrice_ = article->Money(1);
}

int SaleItem::TaxGroup() const {
  const std::string text(TrimBlanksAndControls(tax_id));
  const auto group = TextToInt(text);
  if (!group) throw LinkError("Polje TAX_ID: '" + text + "' nije ceo broj");
  const std::string& groups = services_.FP.TaxGroups;
  // The group is a position in the printer's TaxGroups text, so the range is checked before
  // indexing. With "1101", group 2 is refused as '0' and group 4 is out of range.
  if (*group < 0 || *group >= static_cast<int>(groups.size())) {
    throw LinkError("Polje TAX_ID: poreska grupa " + text + " je van opsega");
  }
  if (groups[static_cast<std::size_t>(*group)] == '0') {
    throw LinkError(services_.Messages.GetMsg(receipt_msg::kTaxGroup));
  }
  return *group;
}

// Runs a step and puts the article's id in front of any failure text. Printer failures also leave
// here as LinkError, so callers cannot tell them apart by type.
template <typename Operation>
void SaleItem::AsArticle(Operation operation) {
  try {
    operation();
  } catch (const std::exception& failure) {
    throw LinkError("Artikal: " + art_id + "\r\n" + failure.what());
  }
}

void SaleItem::UpdatePrice() {
  AsArticle([this] {
    if (!artsPrice_) {
      const auto article = query_.SelectFirst("select cena from arts where art_id = ?", {art_id});
      if (article) artsPrice_ = article->Money(0);
    }
    if (artsPrice_ == cena) return;
    services_.FP.ProgramArticle("C" + std::to_string(plu_id) + "," + PriceText());
    query_.Exec("update arts set cena = ? where art_id = ?", {cena, art_id});
    artsPrice_ = cena;
  });
}

void SaleItem::ProgramNew() {
  ArticleChangeSeries change(services_.Connection);
  ProgramNew(change);
  change.End();
}

void SaleItem::ProgramNew(ArticleChangeSeries& changes) {
  AsArticle([this, &changes] {
    plu_id = NextPluBase() + 1;
    const char letter = TFormFP::TaxGroupLetter(TaxGroup());
    const std::string command = "P" + std::string(1, letter) + std::to_string(plu_id) + "," + PriceText() + "," +
                                Utf8ToCodePage(plu_naziv, services_.FP.Settings().CodePage);
    ChangeArticle(changes, ArticleInFlight{'P', plu_id, art_id, tax_id, cena, plu_naziv}, command, [this] {
      query_.Exec("insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values (?, ?, ?, ?, ?, 'N')",
                  {art_id, tax_id, std::to_string(plu_id), plu_naziv, cena});
    });
  });
}

void SaleItem::DeleteArticle() {
  if (plu_id == 0) return;
  AsArticle([this] {
    ArticleChangeSeries change(services_.Connection);
    ChangeArticle(change, ArticleInFlight{'D', plu_id, art_id, tax_id, cena, plu_naziv}, "D" + std::to_string(plu_id),
                  [this] { query_.Exec("delete from arts where plu_id = ?", {std::to_string(plu_id)}); });
    change.End();
    plu_id = 0;
  });
}

template <typename Record>
void SaleItem::ChangeArticle(ArticleChangeSeries& changes, const ArticleInFlight& article, const std::string& command,
                             Record record) {
  // A stop between the printer's yes and the arts row would leave the
  // article counts disagreeing at the next start, which would take that for
  // a broken article memory: the record says what was under way.
  changes.Begin(article);
  try {
    services_.FP.ProgramArticle(command);
  } catch (const std::exception&) {
    // Refused: nothing changed. A lost printer may have taken it: the
    // record stays for the next start to read the PLU back.
    if (!services_.Terminate.Requested()) {
      try {
        changes.Refused();
      } catch (const LinkError&) {
        // Read back at the next start, which finds nothing changed.
      }
    }
    throw;
  }
  changes.Taken(record);
}

int SaleItem::NextPluBase() {
  try {
    // plu_id is written as text, so it is cast to compare as a number: as text "9" would rank
    // above "10". With 57 as the highest, ProgramNew takes 58; an empty table gives null and so 2.
    const auto row = query_.SelectFirst("select max(cast(plu_id as int)) maxPlu from arts");
    if (!row || row->IsNull(0)) return 1;
    return static_cast<int>(row->Int(0));
  } catch (const LinkError&) {
    return 1;
  }
}

void SaleItem::BuildSaleText() {
  if (kolicina < Currency()) throw LinkError("Kolicina < 0 - sale or storno");
  fp_command = "S" + std::to_string(plu_id);
  // A quantity of exactly 1 is left out unless UvekPunNaziv is set: article 12 gives "S12" for 1
  // and "S12*2.500" for 2.5.
  if (Magnitude(kolicina) != kOne || services_.Settings.UvekPunNaziv()) {
    fp_command += "*" + Magnitude(kolicina).Format(3);
  }
}

void SaleItem::MakeStornoText() {
  if (fp_command.empty()) return;
  // Turns "S12*2.500" into "S-12*2.500". The changed text stays in fp_command and another call
  // would add a second minus, so call it once per item.
  fp_command = fp_command.substr(0, 1) + "-" + fp_command.substr(1);
}

void SaleItem::ComputeAmount() {
  Currency amount = cena.MulCut(kolicina);
  if (!prc_popust.IsZero()) {
    // prc_popust is a percentage: 10 becomes 0.1 and the factor 0.9. A price of 19.99 times 1.5 is
    // 29.985, less 10% is 26.9865, and the rounding below makes it 26.99.
    amount = amount.MulCut(Currency::FromInteger(1) - prc_popust.MulCut(Currency::FromUnits(100)));
  }
  iznos = (amount + kHalfHundredth).Truncated(2);
}

namespace {

constexpr const char* kInsertSale =
    "insert into curr_sales (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, art_id, tax_id, plu_naziv, "
    "kolicina, cena, iznos, prc_popust, ind_storno, fp_command) "
    "values (?, ?, ?, null, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N', ?)";

}  // namespace

void SaleRowsToWrite::WriteAll() {
  while (!rows_.empty()) {
    const std::function<void()> write = std::move(rows_.front());
    rows_.pop_front();
    write();
  }
}

void SaleItem::MarkCancelled() {
  // Time stamps have milliseconds only: two sales of one receipt can carry
  // the same stamp, so the article and quantity name the sale as well, and
  // only one row is marked.
  query_.Exec(
      "update curr_sales set ind_storno = 'D' "
      "where dtm_tran = ? and art_id = ? and kolicina = ? and ind_storno = 'N' rows 1",
      {dtm_tran, art_id, Magnitude(kolicina)});
}

void SaleItem::Sell() {
  SaleRowsToWrite row;
  Sell(row);
  row.WriteAll();
}

void SaleItem::Sell(SaleRowsToWrite& rows) {
  if (owner_ == nullptr) throw LinkError("Stavka bez racuna se ne moze prodati");
  AsArticle([this] {
    BuildSaleText();
    services_.FP.SellItem(fp_command);
    ComputeAmount();
  });
  // The values as they are now: the item is gone when the row is written.
  Bon* const owner = owner_;
  TFormConnection& connection = services_.Connection;
  std::vector<SqlValue> values = {std::string(),  services_.Settings.TerminalNo(),
                                  dtm_tran,       owner_->ReceiptNo,
                                  owner_->UserId, art_id,
                                  tax_id,         plu_naziv,
                                  kolicina,       cena,
                                  iznos,          prc_popust,
                                  fp_command};
  rows.Add([owner, &connection, artId = art_id, values = std::move(values)]() mutable {
    try {
      values[0] = owner->OpenDayId();
      SqlQuery(connection).Exec(kInsertSale, values);
    } catch (const std::exception& failure) {
      throw LinkError("Artikal: " + artId + "\r\n" + failure.what());
    }
  });
}

void SaleItem::Storno() {
  AsArticle([this] {
    if (fp_command.empty()) BuildSaleText();
    MakeStornoText();
    services_.FP.StornoItem(fp_command);
    MarkCancelled();
  });
}

}  // namespace kalvento
