// StatusPage: the page a technician opens in the browser (GET / of the HTTP
// interface): one server-rendered HTML page with its styles inline, no
// script, nothing loaded from elsewhere, readable on a till's small screen
// and a phone. In Serbian, or in English when LINK.INI [Osnovno] Language
// is "ENG".
//
// It shows the link's state in a colour seen across the room (green idle or
// running, blue working, amber waiting for paper or the port, red printer
// lost or stuck) and since when; the printer; the queue; the open day's
// receipts, total, last ten receipts and receipts per hour (inline SVG); the
// last day closes with the outcome of their checks; the last answers and the
// last errors from the link log. Nothing on it changes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DayBook.h"
#include "StatusSnapshot.h"

namespace kalvento {

struct StatusPageData {
  std::optional<StatusSnapshot> status;  // none: the status file is not there yet
  bool stuck = false;                    // as Brovinta --status judges it
  std::optional<DayBook> book;           // none: the database could not be read now
  struct Answer {
    std::string time;
    std::string file;
    std::string text;
    bool ok = false;
  };
  std::vector<Answer> answers;         // the last answers of this run, newest first
  std::vector<std::string> logErrors;  // the last lines of the link log, newest first
  std::string now;                     // "yyyy-mm-dd hh:nn:ss"
  bool english = false;
  int refreshSeconds = 10;
};

std::string RenderStatusPage(const StatusPageData& data);

// The small form that asks for the interface's token; `refused`: the one
// given was wrong.
std::string RenderTokenForm(bool english, bool refused);

// Text as HTML (the five characters that matter escaped).
std::string HtmlEscape(const std::string& text);

}  // namespace kalvento
