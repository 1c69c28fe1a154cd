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

// Start-up, before the article counts are compared: when a change was in
// flight, asks `printerHolds(plu)` (true / false, nothing when the printer
// could not be read) and makes arts say what the printer holds: a PLU the
// printer took gets its arts row, one it deleted loses its rows. The record
// is then forgotten; while the printer cannot be read it stays. True when
// arts was changed.
bool SettleArticleInFlight(TFormConnection& connection,
                           const std::function<std::optional<bool>(int plu)>& printerHolds);

}  // namespace kalvento
