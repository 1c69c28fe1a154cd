/*
 * Keeps one note in the table vle about the article change under way, so that a change cut off
 * between printer and database can be settled later. Begin stores the note, then either Refused
 * removes it or Taken opens a transaction and runs the caller's record step in it. That
 * transaction stays open until the next Begin or End, so the recorded change is committed together
 * with the note that replaces it or with its removal. SettleArticleInFlight compares a leftover
 * note with the printer and the table arts.
 */
#include "ArticleInFlight.h"

#include <vector>

#include "P00_inilink.h"

namespace kalvento {
namespace {

constexpr const char* kKey = "PluUToku";
// Between the fields: no article code or name holds it.
constexpr char kSeparator = '\x1f';

// Empty fields are kept: n separators give n + 1 fields, and an empty text gives one empty field.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == kSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

void RecordArticleInFlight(TFormConnection& connection, const ArticleInFlight& article) {
  const std::string s(1, kSeparator);
  // The order here must match the indexes in ReadArticleInFlight: the tax_id is field 2 and the
  // art_id field 4, though the struct takes them the other way round.
  const std::string value = std::string(1, article.kind) + s + std::to_string(article.plu) + s + article.tax_id + s +
                            article.cena.Format(2) + s + article.art_id + s + article.plu_naziv;
  SqlQuery(connection)
      .Exec("update or insert into vle (vle_key, vle_value) values (?, ?) matching (vle_key)", {kKey, value});
}

std::optional<ArticleInFlight> ReadArticleInFlight(TFormConnection& connection) {
  const auto row = SqlQuery(connection).SelectFirst("select vle_value from vle where vle_key = ?", {kKey});
  if (!row || row->IsNull(0)) return std::nullopt;
  const std::vector<std::string> fields = Fields(row->Text(0));
  // The count is tested before indexing; a text without exactly six fields is treated like a
  // missing note.
  const auto plu = fields.size() == 6 ? TextToInt(fields[1]) : std::nullopt;
  const auto price = fields.size() == 6 ? Currency::Parse(fields[3]) : std::nullopt;
  if (!plu || !price || fields[0].size() != 1) return std::nullopt;
  return ArticleInFlight{fields[0][0], *plu, fields[4], fields[2], *price, fields[5]};
}

void ForgetArticleInFlight(TFormConnection& connection) {
  SqlQuery(connection).Exec("delete from vle where vle_key = ?", {kKey});
}

void ArticleChangeSeries::Begin(const ArticleInFlight& article) {
  RecordArticleInFlight(connection_, article);
  CommitOpen();
}

void ArticleChangeSeries::Refused() {
  CommitOpen();  // none is open between Begin and Taken
  ForgetArticleInFlight(connection_);
}

void ArticleChangeSeries::Taken(const std::function<void()>& record) {
  CommitOpen();
  open_.emplace(connection_);
  record();
}

// With no transaction open nothing is touched, so a note whose outcome was never reported stays
// for SettleArticleInFlight.
void ArticleChangeSeries::End() {
  if (!open_) return;
  ForgetArticleInFlight(connection_);
  CommitOpen();
}

void ArticleChangeSeries::CommitOpen() { CommitAndRelease(open_); }

bool SettleArticleInFlight(TFormConnection& connection,
                           const std::function<std::optional<bool>(int plu)>& printerHolds) {
  const std::optional<ArticleInFlight> article = ReadArticleInFlight(connection);
  if (!article) {
    ForgetArticleInFlight(connection);  // none, or unreadable: nothing to settle by
    return false;
  }
  const std::optional<bool> holds = printerHolds(article->plu);
  // The printer gave no answer, so the note is kept for a later attempt.
  if (!holds) return false;
  SqlQuery query(connection);
  const std::string plu = std::to_string(article->plu);
  const bool inArts = query.SelectFirst("select 1 from arts where plu_id = ?", {plu}).has_value();
  bool changed = false;
  // The change to arts and the removal of the note belong together; a note removed alone would
  // lose the change.
  Transaction transaction(connection);
  // For kind 'P' the row is added if the printer holds the PLU and arts lacks it; for 'D' it is
  // deleted in the opposite case. Otherwise just the note goes, and the result is false.
  if (article->kind == 'P' && *holds && !inArts) {
    query.Exec("insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values (?, ?, ?, ?, ?, 'N')",
               {article->art_id, article->tax_id, plu, article->plu_naziv, article->cena});
    changed = true;
  } else if (article->kind == 'D' && !*holds && inArts) {
    query.Exec("delete from arts where plu_id = ?", {plu});
    changed = true;
  }
  ForgetArticleInFlight(connection);
  transaction.Commit();
  return changed;
}

}  // namespace kalvento
