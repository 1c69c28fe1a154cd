/*
 * Builds two HTML pages as strings: the till's status page and the form that asks for a token.
 * RenderStatusPage picks one of two word tables, lets Head write the start, and then appends
 * section after section to one string stream, with Row and Chart as helpers. The status and the
 * day book may each be missing; their parts are then left out or replaced by a sentence. Text from
 * the data passes through HtmlEscape on its way out, while the fixed words mostly go out as they
 * are. Nothing is kept between calls.
 */
#include "StatusPage.h"

#include <algorithm>
#include <sstream>

namespace kalvento {
namespace {

// One language's fixed words. Both tables below are filled by position and every field has the
// same type, so a new field must get its text at the same place in both: two swapped texts still
// compile, and a missing last one leaves a null pointer. Most of these words are written without
// escaping, so they have to be valid as HTML text.
struct Words {
  const char* title;
  const char* since;
  const char* printer;
  const char* port;
  const char* fiscalised;
  const char* firmware;
  const char* bits;
  const char* receipt;
  const char* queue;
  const char* waiting;
  const char* oldest;
  const char* today;
  const char* receipts;
  const char* total;
  const char* last;
  const char* time;
  const char* fiscalNo;
  const char* perHour;
  const char* closes;
  const char* agree;
  const char* differ;
  const char* unchecked;
  const char* answers;
  const char* errors;
  const char* none;
  const char* noBook;
  const char* notStarted;
  const char* afterWork;
  const char* noStatus;
  const char* written;
};

constexpr Words kSerbian{"Kalvento - stanje kase",
                         "od",
                         "Stampac",
                         "Port",
                         "Fiskalizovan",
                         "Firmver",
                         "Statusni bitovi",
                         "Racun",
                         "Red cekanja",
                         "Fajlova ceka",
                         "Najstariji ceka (s)",
                         "Danas",
                         "Racuna",
                         "Ukupno",
                         "Poslednjih deset racuna",
                         "Vreme",
                         "Fiskalni broj",
                         "Racuna po satu",
                         "Poslednja zatvaranja dana",
                         "knjige se slazu",
                         "knjige se ne slazu",
                         "bez provere",
                         "Poslednji odgovori",
                         "Dnevnik linka (poslednji redovi)",
                         "nema",
                         "Baza se sada ne moze procitati",
                         "Podaci o danu stizu kada se link pokrene",
                         "Podaci o danu stizu kada link zavrsi tekuci posao",
                         "Link jos nije zapisao stanje",
                         "Zapisano"};
constexpr Words kEnglish{"Kalvento - till status",
                         "since",
                         "Printer",
                         "Port",
                         "Fiscalised",
                         "Firmware",
                         "Status bits",
                         "Receipt",
                         "Queue",
                         "Files waiting",
                         "Oldest waiting (s)",
                         "Today",
                         "Receipts",
                         "Total",
                         "Last ten receipts",
                         "Time",
                         "Fiscal number",
                         "Receipts per hour",
                         "Last day closes",
                         "books agree",
                         "books differ",
                         "not checked",
                         "Last answers",
                         "Link log (last lines)",
                         "none",
                         "The database cannot be read now",
                         "The day's figures come once the link has started",
                         "The day's figures come once the link has finished its work in hand",
                         "The link has not written its status yet",
                         "Written"};

// `colour` goes unescaped into a style attribute, so it has to stay a constant from LookOf. Both
// languages are carried along and the caller chooses.
struct Look {
  const char* colour;
  const char* serbian;
  const char* english;
};

// The state's colour and words.
Look LookOf(const StatusSnapshot& status, bool stuck) {
  const std::string& state = status.state;
  // The stuck verdict comes before the state, so a link stuck at its work shows STUCK and not
  // WORKING.
  if (stuck) return {"#c62828", "ZAGLAVLJEN", "STUCK"};
  if (state == link_state::kPrinterLost) return {"#c62828", "STAMPAC IZGUBLJEN", "PRINTER LOST"};
  if (state == link_state::kWaitingForPaper) return {"#ef6c00", "CEKA PAPIR", "WAITING FOR PAPER"};
  if (state == link_state::kWaitingForPort) return {"#ef6c00", "CEKA PORT STAMPACA", "WAITING FOR THE PORT"};
  // rfind from position 0 can match only at the start, which makes this a prefix test: the state
  // may carry more text after the prefix. The other states must match whole.
  if (state.rfind(link_state::kWorkingOn, 0) == 0) return {"#1565c0", "RADI", "WORKING"};
  if (state == link_state::kIdle) return {"#2e7d32", "SPREMAN", "IDLE"};
  if (state == link_state::kStopping) return {"#616161", "ZAUSTAVLJA SE", "STOPPING"};
  // Whatever matched nothing above ends here, a state unknown to this function included.
  return {"#616161", "POKRECE SE", "STARTING"};
}

// Escapes both cells itself, so callers pass plain text; text escaped beforehand would show its
// entities, as "&" would become "&amp;amp;".
void Row(std::ostringstream& out, const std::string& name, const std::string& value) {
  out << "<tr><th>" << HtmlEscape(name) << "</th><td>" << HtmlEscape(value) << "</td></tr>\n";
}

// Bars of the receipts per hour, drawn by the server.
void Chart(std::ostringstream& out, const std::array<int, 24>& perHour, const char* title) {
  // At least 1, because the bar heights are divided by it and a day without receipts has only
  // zeros.
  const int most = std::max(1, *std::max_element(perHour.begin(), perHour.end()));
  constexpr int kWidth = 480;
  constexpr int kHeight = 120;
  // 480 / 24 gives each hour a slot 20 units wide.
  constexpr int kBar = kWidth / 24;
  out << "<svg viewBox=\"0 0 " << kWidth << ' ' << kHeight + 16 << "\" width=\"100%\" role=\"img\" aria-label=\""
      << HtmlEscape(title) << "\">\n";
  for (int hour = 0; hour < 24; ++hour) {
    const int count = perHour[static_cast<std::size_t>(hour)];
    // Multiplying before dividing keeps the fraction's weight in whole numbers: 3 receipts against
    // a busiest hour of 8 give 3 * 106 / 8 = 39, where 3 / 8 first would give 0. The busiest hour
    // reaches 106 of the 120 units, and the 14 left hold the count above its bar.
    const int height = count * (kHeight - 14) / most;
    // SVG counts y downwards, so a bar of height 39 starts at 120 - 39 = 81 to stand on the base
    // line. Hour 5 starts at 5 * 20 + 2 = 102 and is 16 wide, which leaves 4 units between
    // neighbours.
    out << "<rect x=\"" << hour * kBar + 2 << "\" y=\"" << kHeight - height << "\" width=\"" << kBar - 4
        << "\" height=\"" << height << "\" fill=\"#1565c0\"><title>" << hour << "h: " << count << "</title></rect>";
    if (count > 0) {
      out << "<text x=\"" << hour * kBar + kBar / 2 << "\" y=\"" << kHeight - height - 2
          << "\" font-size=\"10\" text-anchor=\"middle\">" << count << "</text>";
    }
    // Hours 0, 3, 6 up to 21 are labelled under the base line, at y 133; the 16 units added to the
    // viewBox height make room for them.
    if (hour % 3 == 0) {
      out << "<text x=\"" << hour * kBar + kBar / 2 << "\" y=\"" << kHeight + 13
          << "\" font-size=\"10\" text-anchor=\"middle\">" << hour << "</text>";
    }
    out << '\n';
  }
  out << "<line x1=\"0\" y1=\"" << kHeight << "\" x2=\"" << kWidth << "\" y2=\"" << kHeight
      << "\" stroke=\"#888\"/>\n</svg>\n";
}

// The class names here (state, grid, n, bad, good, big) are written out again in the markup below;
// renaming one means changing both places.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:0;background:#f4f4f4;color:#222}"
    "main{max-width:960px;margin:auto;padding:8px}"
    ".state{color:#fff;padding:16px;text-align:center}"
    ".state b{display:block;font-size:2.4em;letter-spacing:1px}"
    "section{background:#fff;margin:8px 0;padding:8px 12px;border-radius:6px}"
    "h2{font-size:1.1em;margin:4px 0 8px}"
    "table{border-collapse:collapse;width:100%;font-size:.95em}"
    "th,td{text-align:left;padding:3px 6px;border-bottom:1px solid #eee;vertical-align:top}"
    "td.n{text-align:right}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(280px,1fr));gap:8px}"
    ".bad{color:#c62828;font-weight:bold}.good{color:#2e7d32}"
    ".big{font-size:1.6em;font-weight:bold}"
    "small{color:#666}";

// Ends after the closing head tag; the caller opens the body and closes both body and html.
void Head(std::ostringstream& out, const Words& w, bool english) {
  out << "<!DOCTYPE html>\n<html lang=\"" << (english ? "en" : "sr") << "\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" << w.title
      << "</title>\n<style>" << kStyle << "</style>\n</head>\n";
}

}  // namespace

// Works through the text once, character by character, so the "&" of an entity just written is not
// escaped again: "a<b & c" becomes "a&lt;b &amp; c". Both quotes are replaced too, because a
// result may stand inside an attribute, as Chart's aria-label does. Other bytes pass unchanged,
// and so UTF-8 letters stay whole.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string RenderStatusPage(const StatusPageData& data) {
  const Words& w = data.english ? kEnglish : kSerbian;
  std::ostringstream out;
  Head(out, w, data.english);
  out << "<body>\n";
  // Without a status only a grey banner and the sections from Today on are written; the printer
  // and queue tables need the snapshot.
  if (!data.status) {
    out << "<div class=\"state\" style=\"background:#616161\"><b>" << w.noStatus << "</b></div>\n";
  } else {
    const StatusSnapshot& s = *data.status;
    const Look look = LookOf(s, data.stuck);
    out << "<div class=\"state\" style=\"background:" << look.colour << "\"><b>"
        << (data.english ? look.english : look.serbian) << "</b>";
    if (!s.file.empty()) out << HtmlEscape(s.file) << "<br>";
    out << w.since << ' ' << HtmlEscape(s.stateSince) << "</div>\n";
  }
  out << "<main>\n";
  if (data.status) {
    const StatusSnapshot& s = *data.status;
    out << "<div class=\"grid\">\n<section><h2>" << w.printer << "</h2><table>\n";
    Row(out, w.port, s.printer.port + " (" + s.printer.device + ")");
    Row(out, w.fiscalised, s.printer.fiscalised.empty() ? "?" : s.printer.fiscalised);
    Row(out, w.firmware, s.printer.firmware);
    std::string bits;
    // The separator is added only once something stands before it, so two bits read "A, B" and a
    // single one has no comma.
    for (const std::string& bit : s.printer.statusBits) bits += (bits.empty() ? "" : ", ") + bit;
    Row(out, w.bits, bits.empty() ? w.none : bits);
    Row(out, w.receipt, s.printer.receipt);
    if (!s.lastError.text.empty()) {
      Row(out, data.english ? "Last error" : "Poslednja greska", s.lastError.time + " " + s.lastError.text);
    }
    out << "</table></section>\n<section><h2>" << w.queue << "</h2><table>\n";
    Row(out, w.waiting, std::to_string(s.queue.waiting));
    // One row for each kind the queue reports, between the total and the oldest age; the kind's
    // name is shown as it comes, in either language.
    for (const auto& [kind, count] : s.queue.byKind) Row(out, kind, std::to_string(count));
    Row(out, w.oldest, std::to_string(s.queue.oldestAgeSeconds));
    out << "</table></section>\n</div>\n";
  }

  out << "<section><h2>" << w.today << "</h2>\n";
  // Before the link has its port it has read no day yet: that is no fault.
  const bool started =
      data.status && data.status->state != link_state::kStarting && data.status->state != link_state::kWaitingForPort;
  // Nor is a link at work: the day is read between passes only.
  const bool idle = data.status && data.status->state == link_state::kIdle;
  // A day book, when present, is shown whatever the state. Without one the order of the tests
  // picks the reason: no status, starting or waiting for the port gives the not-started sentence;
  // another state that is not idle, such as a lost printer, gives the after-work one. Only an idle
  // link is left for the red line about the database.
  if (!data.book && !started) {
    out << "<p>" << HtmlEscape(w.notStarted) << "</p>\n";
  } else if (!data.book && !idle) {
    out << "<p>" << HtmlEscape(w.afterWork) << "</p>\n";
  } else if (!data.book) {
    out << "<p class=\"bad\">" << w.noBook << "</p>\n";
  } else {
    const DayBook& book = *data.book;
    out << "<p><span class=\"big\">" << book.receipts << "</span> " << w.receipts << " &middot; "
        << "<span class=\"big\">" << HtmlEscape(book.total.Format(2)) << "</span> " << w.total << "</p>\n";
    out << "<h2>" << w.perHour << "</h2>\n";
    Chart(out, book.perHour, w.perHour);
    out << "<h2>" << w.last << "</h2>\n<table><tr><th>" << w.time << "</th><th>Bon</th><th>" << w.fiscalNo
        << "</th><th>" << w.total << "</th></tr>\n";
    // Length and order are those of `book.last`; nothing here cuts the list to the ten the heading
    // names.
    for (const DayBook::Receipt& r : book.last) {
      out << "<tr><td>" << HtmlEscape(r.time) << "</td><td>" << HtmlEscape(r.bonId) << "</td><td>"
          << HtmlEscape(r.fiscalNo) << "</td><td class=\"n\">" << HtmlEscape(r.total.Format(2)) << "</td></tr>\n";
    }
    // colspan 4 matches the four header cells above; a new column changes both.
    if (book.last.empty()) out << "<tr><td colspan=\"4\">" << w.none << "</td></tr>\n";
    out << "</table>\n";
  }
  out << "</section>\n";

  out << "<section><h2>" << w.answers << "</h2>\n<table>\n";
  for (const StatusPageData::Answer& a : data.answers) {
    // `ok` sets both the colour class and the word, so the result can be read without the colour.
    out << "<tr><td>" << HtmlEscape(a.time) << "</td><td>" << HtmlEscape(a.file) << "</td><td class=\""
        << (a.ok ? "good" : "bad") << "\">" << (a.ok ? "ok" : "err") << "</td><td>" << HtmlEscape(a.text)
        << "</td></tr>\n";
  }
  if (data.answers.empty()) out << "<tr><td>" << w.none << "</td></tr>\n";
  out << "</table></section>\n";

  out << "<section><h2>" << w.closes << "</h2>\n<table>\n";
  // Without a day book the closes are unknown rather than empty, so the "none" row is written only
  // when a book is there and holds no close.
  if (data.book) {
    for (const DayBook::Close& c : data.book->closes) {
      // `checks` is tested first, since zero failures would also fit a day on which nothing was
      // checked. With 5 checks, 0 failed reads as agreeing and 2 failed as differing.
      const char* outcome = c.checks == 0 ? w.unchecked : c.failed == 0 ? w.agree : w.differ;
      out << "<tr><td>" << HtmlEscape(c.zetId) << "</td><td>" << HtmlEscape(c.time) << "</td><td class=\"n\">"
          << c.receipts << "</td><td class=\"n\">" << HtmlEscape(c.total.Format(2)) << "</td><td class=\""
          << (c.failed == 0 ? "good" : "bad") << "\">" << outcome;
      if (!c.differences.empty()) out << "<br><small>" << HtmlEscape(c.differences) << "</small>";
      out << "</td></tr>\n";
    }
    if (data.book->closes.empty()) out << "<tr><td>" << w.none << "</td></tr>\n";
  }
  // This note comes from the status, not from the day book, so it appears even when the book is
  // missing. colspan 5 covers the five cells of a close row.
  if (data.status && !data.status->lastDayClose.zetId.empty() && !data.status->lastDayClose.note.empty()) {
    out << "<tr><td colspan=\"5\" class=\"bad\">" << HtmlEscape(data.status->lastDayClose.note) << "</td></tr>\n";
  }
  out << "</table></section>\n";

  out << "<section><h2>" << w.errors << "</h2>\n<table>\n";
  for (const std::string& line : data.logErrors) out << "<tr><td>" << HtmlEscape(line) << "</td></tr>\n";
  if (data.logErrors.empty()) out << "<tr><td>" << w.none << "</td></tr>\n";
  out << "</table></section>\n";
  // The time is the caller's `now`; no clock is read here, so the same data gives the same page.
  out << "<p><small>" << w.written << ' ' << HtmlEscape(data.now);
  if (data.status) out << " &middot; " << HtmlEscape(data.status->version);
  out << "</small></p>\n</main>\n</body>\n</html>\n";
  return out.str();
}

// `refused` only adds the message above the form; the form itself stays the same, and the token
// typed before is not written back into it.
std::string RenderTokenForm(bool english, bool refused) {
  const Words& w = english ? kEnglish : kSerbian;
  std::ostringstream out;
  Head(out, w, english);
  out << "<body>\n<main>\n<section><h2>" << w.title << "</h2>\n";
  if (refused) {
    out << "<p class=\"bad\">"
        << (english ? "Access refused: wrong token" : "Pristup odbijen: pogresan ili nedostaje token") << "</p>\n";
  }
  // With post the token travels in the request's body and not in the address, which a browser
  // would keep in its history. The path and the field name `token` are what the receiving side has
  // to go by, so they cannot be changed here alone.
  out << "<form method=\"post\" action=\"/login\">\n<label>Token <input type=\"password\" name=\"token\" "
         "autocomplete=\"current-password\" required></label>\n<button type=\"submit\">"
      << (english ? "Open" : "Otvori") << "</button>\n</form>\n</section>\n</main>\n</body>\n</html>\n";
  return out.str();
}

}  // namespace kalvento
