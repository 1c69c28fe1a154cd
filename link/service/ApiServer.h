// ApiServer: the link's local HTTP interface, one more door into the same
// inbound queue (WebRequests). Off unless the machine settings name where
// it listens and its token (ApiSettings).
//
//   PUT /requests/NAME[?wait=SECONDS]   the body becomes the inbound file NAME
//   GET /requests/NAME[?wait=SECONDS]   what is known of it
//   GET /status                         the status file (JSON)
//   GET /metrics                        the metrics file, where there is one
//   GET /                               the status page (StatusPage.h); the
//                                       token comes from its form (POST /login)
//                                       and is kept in an HttpOnly, SameSite=Strict
//                                       cookie (a hash of it, not the token)
//
// A reply carries the request's answer: 200 with the ".ok" line, 422 with
// the ".err" line, 503 with the text of "Comm.err" (the printer was lost:
// the request stays and is finished after the link's restart), or 202 with
// its Location when no answer came within the wait. Every request needs
// "Authorization: Bearer TOKEN" (else 401, written in the link log once per
// source address). Bodies over the inbound bound are refused with 413 before
// anything is written; connections and waiting requests are bounded (503
// when full).
//
// It runs inside the link's event loop and never blocks it: a request that
// waits for its answer is parked, and answered when the answer writer says
// the answer is written (Answered), or when a poll of the answer folder
// finds it, or when its wait ends. Start() is called when the link is built,
// so the page and the status show a link that waits for its printer; Ready()
// once the start-up recovery is done, so no request is looked at before the
// link has finished what an earlier run left.
//
// Main thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ApiSettings.h"
#include "DayBook.h"
#include "MachineSettings.h"
#include "P00_log.h"
#include "StatusPage.h"
#include "WebRequests.h"

namespace kalvento {

class ApiHttpServer;

class ApiServer final : public QObject {
  Q_OBJECT

 public:
  using Source = std::function<std::string()>;
  struct Sources {
    Source inbound;      // the inbound folder
    Source answers;      // the answer folder
    Source logs;         // the logs folder (records below it, the status file in it)
    Source metricsFile;  // the metrics file's path, empty when none
    std::string codePage;
    Source language;  // LINK.INI [Osnovno] Language ("ENG": the page in English)
    // The books for the page; nullopt while they cannot be read now (a pass
    // runs: the page then shows what it read last).
    std::function<std::optional<DayBook>()> dayBook;
  };
  // Limits of what the interface holds at once.
  static constexpr int kMaxConnections = 32;
  static constexpr int kMaxWaiting = 64;

  ApiServer(MachineSettings machine, Sources sources, const Log& linkLog, std::ostream& errors);
  ~ApiServer() override;
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // Reads the settings and starts listening, when the interface is on. A
  // failure to listen is written in the link log and on `errors`; the link
  // goes on with its files.
  void Start();
  bool Listening() const;
  // The start-up recovery is done: requests are taken from now on (before,
  // they are answered 503; the page and the status are served at once).
  void Ready() { ready_ = true; }

  // The answer writer wrote `file` (told for every answer).
  void Answered(const std::string& file, const std::string& text, bool ok);

  // Used by the HTTP side.
  struct Exchange;
  void Handle(std::unique_ptr<Exchange> exchange);

 private:
  void Park(std::unique_ptr<Exchange> exchange);
  void Poll();
  void Reply(Exchange& exchange, int status, const std::string& body, const std::string& location = {});
  void ReplyAnswer(Exchange& exchange, const WebAnswer& answer);
  void Refused(const std::string& source);
  bool Authorized(const Exchange& exchange) const;
  bool CookieAuthorized(const Exchange& exchange) const;
  void Page(Exchange& exchange);
  void Login(Exchange& exchange);
  bool English() const;

  MachineSettings machine_;
  Sources sources_;
  const Log& linkLog_;
  std::ostream& errors_;
  ApiSettings settings_;
  WebRequests requests_;
  std::unique_ptr<ApiHttpServer> http_;
  std::vector<std::unique_ptr<Exchange>> waiting_;
  std::set<std::string> refusedSources_;
  std::optional<DayBook> lastBook_;
  std::vector<StatusPageData::Answer> answers_;  // newest first
  QTimer poll_;
  bool ready_ = false;
};

}  // namespace kalvento
