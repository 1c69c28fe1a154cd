// ArticleInFlight: the article change (a new PLU programmed, a PLU deleted)
// that was sent to the printer and is not yet in arts.
//
// The printer's article memory and arts change in two steps, the printer's
// first. A stop between them would leave the article counts disagreeing at
// the next start, and the start-up check takes a disagreement for a broken
// article memory: it closes the day and wipes every article. So the change is
// recorded (vle key PluUToku) before it is sent and forgotten in the
// transaction that records it in arts; the next start reads that PLU back
// from the printer and settles arts with what the printer holds.
//
//   RecordArticleInFlight(connection, {'P', 7, "1001", "0", price, "Hleb"});
//   fp.ProgramArticle(...);
//   Transaction t(connection); /* arts row */ ForgetArticleInFlight(connection); t.Commit();
//
// Several changes in a row (a receipt's new articles) go through one
// ArticleChangeSeries, which spends one commit between two of them instead of
// two: the arts row of the change the printer just took and the record of
// the next one commit together (see the class).
//
// Every function throws LinkError with the database's text. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Currency.h"
#include "P00_connection.h"

namespace kalvento {

struct ArticleInFlight {
  char kind = 'P';  // 'P': PLU programmed as new; 'D': PLU deleted
  int plu = 0;
  std::string art_id;
  std::string tax_id;
  Currency cena;
  std::string plu_naziv;
};

void RecordArticleInFlight(TFormConnection& connection, const ArticleInFlight& article);
std::optional<ArticleInFlight> ReadArticleInFlight(TFormConnection& connection);
void ForgetArticleInFlight(TFormConnection& connection);

// Article changes sent one after another, each recorded as under way before
// it is sent, with one commit between two of them:
//
//   ArticleChangeSeries changes(connection);
//   for (...) {
//     changes.Begin(article);   // the record, committed (with the last row)
//     fp.ProgramArticle(...);   // refused: changes.Refused(), then throw
//     changes.Taken([&] { /* the arts row */ });  // not yet committed
//   }
//   changes.End();              // the last row, the record gone, committed
//
// The record always names the one change that may be half made: until the
// commit that carries change k's arts row it names k, and that same commit
// makes it name k + 1, whose request goes out only after it. A stop anywhere
// leaves arts and the record as a stop around a single change does.
// Between Taken and the next Begin or End a transaction is open on the
// connection, in which every statement runs: the printer must be sent no
// other command meanwhile (End first). A failure after Taken must still End
// the series (or the arts row is lost until the next start settles it). The
// destructor rolls back what was not committed.
class ArticleChangeSeries {
 public:
  explicit ArticleChangeSeries(TFormConnection& connection) : connection_(connection) {}
  ~ArticleChangeSeries() = default;
  ArticleChangeSeries(const ArticleChangeSeries&) = delete;
  ArticleChangeSeries& operator=(const ArticleChangeSeries&) = delete;

  // Records `article` as under way and commits, with the change before it.
  void Begin(const ArticleInFlight& article);
  // The printer refused the change begun: the record goes (its own commit).
  void Refused();
  // The printer took it: `record` writes it to arts, in a transaction left
  // open for the next Begin or End.
  void Taken(const std::function<void()>& record);
  // Commits the last change's arts row with the record's removal; nothing
  // when none is open.
  void End();

 private:
  // Commits the open transaction; a failed commit has rolled it back.
  void CommitOpen();

  TFormConnection& connection_;
  std::optional<Transaction> open_;
};

// Start-up, before the article counts are compared: when a change was in
// flight, asks `printerHolds(plu)` (true / false, nothing when the printer
// could not be read) and makes arts say what the printer holds: a PLU the
// printer took gets its arts row, one it deleted loses its rows. The record
// is then forgotten; while the printer cannot be read it stays. True when
// arts was changed.
bool SettleArticleInFlight(TFormConnection& connection,
                           const std::function<std::optional<bool>(int plu)>& printerHolds);

}  // namespace kalvento
