/*
 * Serves the link over HTTP: programs PUT request files and GET their answers under /requests/,
 * read the status and metrics files, and a browser gets a status page. GuardedTcpServer accepts
 * and measures connections, ApiHttpServer copies a request into an Exchange, and Handle either
 * replies at once or parks the Exchange in waiting_. Parked ones are finished by Answered when an
 * answer is reported, or by Poll when it finds an answer, the deadline passes or the caller is
 * gone. Two properties on the socket carry the byte count and the busy mark between the TCP guard,
 * the HTTP server and Reply. Start must succeed before anything is served, and /requests/ stays
 * closed until ready_ is set.
 */
#include "ApiServer.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <charconv>
#include <chrono>
#include <optional>
#include <ostream>

#include <QCryptographicHash>
#include <ctime>
#include "AnswerWriter.h"
#include "CodePage.h"
#include "InputLimits.h"
#include "JournalStream.h"
#include "PlainFiles.h"
#include "StatusFile.h"
#include "StatusJson.h"
#include "StatusSettings.h"
#include "StuckCheck.h"

namespace kalvento {

using SteadyClock = std::chrono::steady_clock;
using Status = QHttpServerResponder::StatusCode;

namespace {

// The timer with this interval runs only while exchanges are parked: Park starts it, and Poll and
// Answered stop it once waiting_ is empty.
constexpr std::chrono::milliseconds kPollInterval{200};
// A connection that sends no whole request for this long is closed, so idle
// or slow callers cannot hold every connection.
constexpr std::chrono::milliseconds kIdleConnection{30000};
// What a connection may send for one request: the largest body and its head.
constexpr qint64 kMaxRequestBytes = static_cast<qint64>(kMaxIncomingFileBytes) + 64 * 1024;
// Bounds the set of refused addresses held in memory; once it is full, further new addresses are
// refused without a log line.
constexpr std::size_t kMaxRefusedSources = 1024;
// Bytes counted on the socket since its last reply; Reply sets it back to 0.
constexpr const char* kBytesProperty = "kalventoRequestBytes";
// True from handleRequest until Reply, and exempts the connection from the idle cut.
constexpr const char* kBusyProperty = "kalventoBusy";
constexpr const char* kRequestsPath = "/requests/";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCookieName = "kalvento_api";
constexpr std::size_t kAnswersShown = 10;
constexpr std::size_t kLogLinesShown = 10;

// Gives 64 lower-case hex digits. The browser's cookie carries this digest, so the token itself is
// not stored there.
std::string Sha256Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// The value of the cookie `name` in a Cookie header.
std::string CookieValue(const std::string& header, const std::string& name) {
  // Walks the parts between semicolons. With "a=1; kalvento_api=ff" the first part is "a=1", the
  // next starts at 4 as " kalvento_api=ff", loses its leading space and gives "ff". Without a
  // further semicolon, end is the header's size, so at passes it and the loop ends.
  std::size_t at = 0;
  while (at < header.size()) {
    const std::size_t end = std::min(header.find(';', at), header.size());
    std::string part = header.substr(at, end - at);
    part.erase(0, part.find_first_not_of(' '));
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// Local time in 19 characters, which fits the 32-byte buffer with its terminator.
std::string LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The last lines of the link log, newest first.
std::vector<std::string> LastLogLines(const std::string& logs) {
  std::vector<std::string> lines;
  const std::optional<std::string> text = ReadPlainFile(logs + "/LINK_log.txt");
  if (!text) return lines;
  std::size_t end = text->size();
  while (end > 0 && lines.size() < kLogLinesShown) {
    // Reads backwards from the end. For "a\nb\n" end is 4 and the line found is empty and skipped;
    // then end is 3 and start 2, giving "b"; then end is 1 and start 0, giving "a", and the loop
    // stops. Empty lines do not count towards the limit.
    std::size_t start = text->rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text->substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // The log is read as CP1250 while the page is sent as UTF-8.
    if (!line.empty()) lines.push_back(CodePageToUtf8(line, "CP1250"));
    if (start == 0) break;
    end = start - 1;
  }
  return lines;
}

// Writes a whole HTTP response by hand, for the cases where the guard turns a connection away
// before Qt's parser has produced a request and so no responder exists.
void RawReply(QTcpSocket& socket, const char* statusLine, const std::string& text) {
  const std::string body = text + "\n";
  const std::string reply = std::string("HTTP/1.1 ") + statusLine +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
  socket.write(reply.data(), static_cast<qint64>(reply.size()));
  socket.flush();
}

// Accepts connections up to ApiServer::kMaxConnections, and watches what
// each sends before Qt's parser reads it: a request larger than
// kMaxRequestBytes, or a connection idle for kIdleConnection, is cut.
class GuardedTcpServer final : public QTcpServer {
 protected:
  // Replaces QTcpServer's own handling so that the limits are in place before the HTTP server sees
  // the socket.
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Checked before open_ is raised, and the lowering is connected only after it, so a refused
    // connection changes the count in neither direction.
    if (open_ >= ApiServer::kMaxConnections) {
      RawReply(*socket, "503 Service Unavailable", "Link je zauzet: previse otvorenih veza");
      socket->disconnectFromHost();
      return;
    }
    ++open_;
    // Tied to the destruction of the socket object, so a connection holds its place until
    // deleteLater has run and not just until it disconnects.
    connect(socket, &QObject::destroyed, this, [this] { --open_; });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleConnection);
    connect(idle, &QTimer::timeout, socket, [socket] {
      // A parked exchange sends nothing while it waits for the printer; without the busy check its
      // connection could be cut before its deadline.
      if (!socket->property(kBusyProperty).toBool()) socket->abort();
    });
    idle->start();
    // Connected before the server's own reader, so it sees the bytes first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, idle] {
      idle->start();
      // Adds what is waiting in the socket to the earlier sum: 1000 bytes counted before and 500
      // now available make 1500. The sum covers head and body together.
      const qint64 seen = socket->property(kBytesProperty).toLongLong() + socket->bytesAvailable();
      socket->setProperty(kBytesProperty, seen);
      // The limit leaves 64 KiB for the head, so a body slightly over its own limit can pass here;
      // Handle compares the body size exactly and refuses it.
      if (seen > kMaxRequestBytes) {
        RawReply(*socket, "413 Payload Too Large",
                 "Zahtev je veci od " + std::to_string(kMaxIncomingFileBytes) + " bajtova");
        socket->abort();
      }
    });
    // Hands the socket to QTcpServer's queue, from which the HTTP server takes it; without this
    // call the connection would be open but never served.
    addPendingConnection(socket);
  }

 private:
  int open_ = 0;
};

// Header names are compared without regard to case, as HTTP requires. The first match counts, and
// a missing header gives an empty text.
std::string HeaderOf(const QHttpServerRequest& request, const char* name) {
  for (const auto& [key, value] : request.headers()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value.toStdString();
  }
  return {};
}

// Compares without telling by its time how much of the token was right.
bool SameSecret(const std::string& given, const std::string& wanted) {
  // Collects differences over the whole of the given text instead of stopping at the first one.
  // The index wraps round, so a longer given text does not read past the wanted one; the size
  // difference has already decided the result. An empty wanted text matches nothing.
  unsigned char difference = given.size() == wanted.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ wanted[i % (wanted.empty() ? 1 : wanted.size())]);
  }
  return difference == 0 && !wanted.empty();
}

}  // namespace

// One request with copies of what its handling needs, because a parked exchange outlives the
// handleRequest call and its QHttpServerRequest. The initialiser in handleRequest follows the
// order of these members, so a new or moved member must be matched there.
struct ApiServer::Exchange {
  QHttpServerResponder responder;
  // Becomes null when the socket object is deleted; Poll and Reply test it before touching the
  // connection.
  QPointer<QTcpSocket> socket;
  QHttpServerRequest::Method method;
  std::string path;
  std::string waitText;  // ?wait=, empty when not given
  std::string authorization;
  // Holds the request's Cookie header on the way in; Login overwrites it with the value that Reply
  // sends as Set-Cookie.
  std::string cookie;
  std::string contentLength;
  std::string body;
  std::string source;
  std::string name;  // the request's name, for /requests/
  SteadyClock::time_point deadline{};
};

// Qt's HTTP server, its requests handed to the ApiServer as Exchanges.
class ApiHttpServer final : public QAbstractHttpServer {
 public:
  explicit ApiHttpServer(ApiServer& owner) : owner_(owner) {}

 protected:
  // Returns true for each request, since Handle always takes over the exchange and sees to its
  // reply.
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // Set before Handle, because Handle may reply at once and Reply clears the mark.
    socket->setProperty(kBusyProperty, true);
    const QUrlQuery query = request.query();
    auto exchange = std::unique_ptr<ApiServer::Exchange>(new ApiServer::Exchange{
        makeResponder(request, socket),
        QPointer<QTcpSocket>(socket),
        request.method(),
        request.url().path(QUrl::FullyDecoded).toStdString(),
        query.hasQueryItem("wait") ? query.queryItemValue("wait").toStdString() + " " : std::string(),
        HeaderOf(request, "Authorization"),
        HeaderOf(request, "Cookie"),
        HeaderOf(request, "Content-Length"),
        request.body().toStdString(),
        request.remoteAddress().toString().toStdString(),
        {},
        {}});
    owner_.Handle(std::move(exchange));
    return true;
  }
  // Has nothing to answer, as handleRequest above declines no request.
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  ApiServer& owner_;
};

// Only prepares; no port is opened before Start. The initialisers of requests_ read sources_, so
// sources_ has to be declared before it in the class.
ApiServer::ApiServer(MachineSettings machine, Sources sources, const Log& linkLog, std::ostream& errors)
    : machine_(std::move(machine)),
      sources_(std::move(sources)),
      linkLog_(linkLog),
      errors_(errors),
      requests_(
          sources_.inbound, sources_.answers,
          [logs = sources_.logs] {
            // The log folder is asked for on each call, not fixed at construction. An empty answer
            // stays empty; adding "/Api" to it would name a folder at the root of the file system.
            const std::string folder = logs();
            return folder.empty() ? folder : folder + "/Api";
          },
          sources_.codePage) {
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &ApiServer::Poll);
}

// The parked exchanges hold responders made by the HTTP server, so they are dropped before it.
// Their callers get no reply here.
ApiServer::~ApiServer() {
  poll_.stop();
  waiting_.clear();
  http_.reset();
}

bool ApiServer::Listening() const { return http_ != nullptr; }

// A call while already listening does nothing. A failure to listen is written to the link log and
// the error stream and leaves http_ empty, so the link runs on without HTTP and a later call tries
// again with settings derived anew.
void ApiServer::Start() {
  if (http_) return;
  settings_ = ApiSettings::From(machine_);
  if (!settings_.on) {
    if (!settings_.problem.empty()) {
      linkLog_.Write(settings_.problem);
      errors_ << JournalStream::Prefix(JournalStream::kWarning) << settings_.problem << std::endl;
    }
    return;
  }
  // Moves the limit back by whole days: keepDays 7 gives a moment 604800 seconds ago. The cast
  // makes the multiplication run in time_t instead of int.
  requests_.ForgetReceivedBefore(std::time(nullptr) - static_cast<std::time_t>(settings_.keepDays) * 24 * 3600);
  auto tcp = std::make_unique<GuardedTcpServer>();
  tcp->setMaxPendingConnections(kMaxConnections);
  const std::string where = settings_.address + ":" + std::to_string(settings_.port);
  if (!tcp->listen(QHostAddress(QString::fromStdString(settings_.address)), settings_.port)) {
    const std::string text = "HTTP interfejs ne moze da slusa na " + where + ": " + tcp->errorString().toStdString();
    linkLog_.Write(text);
    errors_ << JournalStream::Prefix(JournalStream::kWarning) << text << std::endl;
    return;
  }
  http_ = std::make_unique<ApiHttpServer>(*this);
  // Ownership passes to the HTTP server first, then the unique_ptr lets go. On the failed listen
  // above, the unique_ptr still deletes the TCP server.
  tcp->setParent(http_.get());
  http_->bind(tcp.release());
  linkLog_.Write("HTTP interfejs slusa na " + where);
}

// Accepts the token only in the form "Bearer TOKEN", with that spelling and one space; everything
// after the prefix is compared.
bool ApiServer::Authorized(const Exchange& exchange) const {
  const std::string prefix = "Bearer ";
  if (exchange.authorization.rfind(prefix, 0) != 0) return false;
  return SameSecret(exchange.authorization.substr(prefix.size()), settings_.token);
}

// Logs an address on its first refusal only, so a program that keeps calling with a wrong token
// leaves one line and does not fill the log.
void ApiServer::Refused(const std::string& source) {
  if (refusedSources_.count(source) != 0 || refusedSources_.size() >= kMaxRefusedSources) return;
  refusedSources_.insert(source);
  linkLog_.Write("HTTP zahtev odbijen (pogresan ili nedostaje token) sa adrese " + source);
}

// The order of the checks matters: the page and its login come before the token check, the status
// files before the ready_ check, and a request's name, method and wait are checked before anything
// is stored. Each path ends in exactly one Reply or hands the exchange to Park, after which ex
// must not be used.
void ApiServer::Handle(std::unique_ptr<Exchange> exchange) {
  Exchange& ex = *exchange;
  const bool get = ex.method == QHttpServerRequest::Method::Get;
  // The page's own door: its form, and the page behind the form's cookie.
  if (ex.path == "/login" && ex.method == QHttpServerRequest::Method::Post) {
    Login(ex);
    return;
  }
  // Other methods on "/" fall through: without the token they get 401, with it 404.
  if (ex.path == "/" && get) {
    if (Authorized(ex) || CookieAuthorized(ex)) {
      Page(ex);
    } else {
      Reply(ex, 200, RenderTokenForm(English(), false), kHtml);
    }
    return;
  }
  if (!Authorized(ex)) {
    Refused(ex.source);
    Reply(ex, 401, "Pristup odbijen: pogresan ili nedostaje token");
    return;
  }
  const bool put = ex.method == QHttpServerRequest::Method::Put;
  if (ex.path == "/status" || ex.path == "/metrics") {
    if (!get) {
      Reply(ex, 405, "Dozvoljen je samo GET");
      return;
    }
    const bool status = ex.path == "/status";
    const std::string file = status ? StatusFile::PathIn(sources_.logs()) : sources_.metricsFile();
    // An empty path means the metrics are switched off and is not read. The missing file is 404
    // for metrics but 503 for the status, which may still be written.
    const std::optional<std::string> text = file.empty() ? std::nullopt : ReadPlainFile(file);
    if (!text) {
      Reply(ex, status ? 503 : 404, status ? "Status linka jos nije zapisan" : "Metrike nisu ukljucene");
      return;
    }
    Reply(ex, 200, *text, status ? "application/json" : "text/plain; version=0.0.4; charset=utf-8");
    return;
  }
  if (ex.path.rfind(kRequestsPath, 0) != 0) {
    Reply(ex, 404, "Nepoznata adresa: " + ex.path);
    return;
  }
  if (!ready_) {
    Reply(ex, 503, "Link se pokrece; zahtev ponovite malo kasnije");
    return;
  }
  // "/requests/abc" gives "abc". The path was already decoded, so "a%2Fb" arrives as "a/b" and
  // NameProblem judges the name in the form in which it will be used.
  ex.name = ex.path.substr(std::char_traits<char>::length(kRequestsPath));
  if (const std::string problem = WebRequests::NameProblem(ex.name); !problem.empty()) {
    Reply(ex, 400, problem);
    return;
  }
  if (!get && !put) {
    Reply(ex, 405, "Dozvoljeni su samo GET i PUT");
    return;
  }
  // ?wait=SECONDS, at most ApiSettings::kMaxWait; a PUT waits [Api] Wait
  // seconds unless told, a GET not at all.
  std::chrono::seconds wait = put ? settings_.wait : std::chrono::seconds(0);
  if (!ex.waitText.empty()) {
    // handleRequest appends a space to tell an empty "?wait=" from none at all. "?wait=5" arrives
    // as "5 " and is cut to "5"; "?wait=" arrives as " ", becomes empty and is refused below.
    const std::string text = ex.waitText.substr(0, ex.waitText.size() - 1);
    long long seconds = 0;
    // The number must fill the whole text: "5x" stops before the x and is refused, as are "-1" and
    // a number too large for long long.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0) {
      Reply(ex, 400, "Pogresno cekanje (wait): " + text);
      return;
    }
    wait = std::min(std::chrono::seconds(seconds), ApiSettings::kMaxWait);
  }
  ex.deadline = SteadyClock::now() + wait;

  if (put) {
    // Stays 0 when the header is missing or is no number. A negative length turns into a huge
    // unsigned value in the comparison and is refused as too large.
    long long declared = 0;
    std::from_chars(ex.contentLength.data(), ex.contentLength.data() + ex.contentLength.size(), declared);
    if (ex.body.size() > kMaxIncomingFileBytes || static_cast<unsigned long long>(declared) > kMaxIncomingFileBytes) {
      Reply(ex, 413, "Zahtev je veci od " + std::to_string(kMaxIncomingFileBytes) + " bajtova");
      return;
    }
    // Tested before Put, so a caller who is told that the link is busy has not left a request
    // behind.
    if (waiting_.size() >= static_cast<std::size_t>(kMaxWaiting)) {
      Reply(ex, 503, "Link je zauzet: previse zahteva ceka odgovor");
      return;
    }
    WebRequests::PutResult result;
    try {
      result = requests_.Put(ex.name, ex.body);
    } catch (const std::exception& failure) {
      const std::string text = "Zahtev " + ex.name + " nije primljen: " + failure.what();
      linkLog_.Write(text);
      Reply(ex, 500, text);
      return;
    }
    if (result.kind == WebRequests::PutResult::Kind::Conflict) {
      Reply(ex, 409, result.conflict);
      return;
    }
    // An answer that is already known is given at once, without parking.
    if (result.answer) {
      ReplyAnswer(ex, *result.answer);
      return;
    }
    Park(std::move(exchange));
    return;
  }

  std::optional<WebAnswer> answer;
  switch (requests_.StateOf(ex.name, &answer)) {
    case WebRequests::State::Answered:
      ReplyAnswer(ex, *answer);
      return;
    case WebRequests::State::Unknown:
      Reply(ex, 404, "Nepoznat zahtev: " + ex.name);
      return;
    case WebRequests::State::Waiting:
      // A GET that finds no free place is not refused as a PUT is: it gets the 202 it would have
      // had without waiting.
      if (waiting_.size() >= static_cast<std::size_t>(kMaxWaiting)) wait = std::chrono::seconds(0);
      if (wait.count() == 0) {
        Reply(ex, 202, "Zahtev " + ex.name + " ceka odgovor", kRequestsPath + ex.name);
        return;
      }
      Park(std::move(exchange));
      return;
  }
}

// A wait of zero has already reached its deadline, so a PUT with "?wait=0" gets 202 here although
// its request has been taken. The Location sent with it is the address at which to ask for the
// answer.
void ApiServer::Park(std::unique_ptr<Exchange> exchange) {
  if (SteadyClock::now() >= exchange->deadline) {
    Reply(*exchange, 202, "Zahtev " + exchange->name + " ceka odgovor", kRequestsPath + exchange->name);
    return;
  }
  waiting_.push_back(std::move(exchange));
  if (!poll_.isActive()) poll_.start();
}

// Looks for the answer before the deadline, so an answer that appears in the same round as the
// deadline is still delivered.
void ApiServer::Poll() {
  const SteadyClock::time_point now = SteadyClock::now();
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Exchange& ex = **it;
    std::optional<WebAnswer> answer;
    if (ex.socket.isNull()) {
      // The caller went away; its request goes on, and a retry finds it.
    } else if (requests_.StateOf(ex.name, &answer) == WebRequests::State::Answered) {
      ReplyAnswer(ex, *answer);
    } else if (now >= ex.deadline) {
      Reply(ex, 202, "Zahtev " + ex.name + " ceka odgovor", kRequestsPath + ex.name);
    } else {
      ++it;
      continue;
    }
    // erase gives the next element, so the loop must not also advance; only exchanges that keep
    // waiting take the ++it path.
    it = waiting_.erase(it);
  }
  if (waiting_.empty()) poll_.stop();
}

// Takes in an answer by the name of its answer file and finishes each exchange waiting for it,
// including several callers of the same request, without waiting for the next Poll.
void ApiServer::Answered(const std::string& file, const std::string& text, bool ok) {
  // Newest first. The list is kept even when HTTP is off, so it is filled before the http_ check;
  // an eleventh answer pushes out the oldest.
  answers_.insert(answers_.begin(), StatusPageData::Answer{LocalNow(), file, text, ok});
  if (answers_.size() > kAnswersShown) answers_.pop_back();
  if (!http_) return;
  const WebAnswer answer{ok, text};
  const bool printerLost = file == "Comm.err";
  // "Comm.err" belongs to no single request, so it is not remembered as the answer of one.
  if (!printerLost) requests_.Remember(file, answer);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Exchange& ex = **it;
    if (printerLost) {
      // The link ends now; what waits is told before it does, and is
      // finished after the restart.
      Reply(ex, 503, text);
    } else if (AnswerName(ex.name, ok) == file) {
      ReplyAnswer(ex, answer);
    } else {
      ++it;
      continue;
    }
    it = waiting_.erase(it);
  }
  if (waiting_.empty()) poll_.stop();
}

// The expected cookie is derived from the current token, so a changed token ends the earlier
// browser logins.
bool ApiServer::CookieAuthorized(const Exchange& exchange) const {
  return SameSecret(CookieValue(exchange.cookie, kCookieName), Sha256Hex(settings_.token));
}

// The language source may be unset, which counts as not English. "eng" and "Eng" match as well as
// "ENG".
bool ApiServer::English() const {
  std::string language = sources_.language ? sources_.language() : std::string();
  for (char& c : language) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return language == "ENG";
}

// The form's body has the shape of a URL query ("token=..."), so QUrlQuery reads it. A wrong token
// shows the form again with its error mark.
void ApiServer::Login(Exchange& exchange) {
  const QUrlQuery form(QString::fromStdString(exchange.body));
  const std::string token = form.queryItemValue("token", QUrl::FullyDecoded).toStdString();
  if (!SameSecret(token, settings_.token)) {
    Refused(exchange.source);
    Reply(exchange, 401, RenderTokenForm(English(), true), kHtml);
    return;
  }
  // Back to the page, with the cookie the page needs from now on.
  exchange.cookie = std::string(kCookieName) + "=" + Sha256Hex(settings_.token) + "; Path=/; HttpOnly; SameSite=Strict";
  // 303 makes the browser fetch "/" with GET, so reloading the page does not send the token again.
  Reply(exchange, 303, "", "/");
}

void ApiServer::Page(Exchange& exchange) {
  StatusPageData data;
  const std::string logs = sources_.logs();
  // Without a readable status file data.status stays empty and the page is still shown; the stuck
  // check is then left out.
  if (const std::optional<std::string> text = ReadPlainFile(StatusFile::PathIn(logs))) {
    data.status = StatusFromJson(*text);
  }
  if (data.status) {
    const StatusSettings settings = StatusSettings::From(machine_);
    data.stuck = StuckVerdict(*data.status, std::time(nullptr), settings.stuckAfterSeconds).has_value();
  }
  if (sources_.dayBook) {
    // When the source gives no book this time, the page goes on showing the last one it had.
    if (std::optional<DayBook> book = sources_.dayBook()) lastBook_ = std::move(book);
  }
  data.book = lastBook_;
  data.answers = answers_;
  for (const std::string& line : LastLogLines(logs)) data.logErrors.push_back(line);
  data.now = LocalNow();
  data.english = English();
  Reply(exchange, 200, RenderStatusPage(data), kHtml);
}

// 422 tells the caller that the request was handled but its answer is a failure; the text is the
// answer's own.
void ApiServer::ReplyAnswer(Exchange& exchange, const WebAnswer& answer) {
  Reply(exchange, answer.ok ? 200 : 422, answer.text);
}

// Sends the one response of an exchange and readies its connection for the next request. When the
// caller has gone it does nothing.
void ApiServer::Reply(Exchange& exchange, int status, const std::string& body, const std::string& extra) {
  QTcpSocket* const socket = exchange.socket.data();
  if (socket == nullptr) return;
  // `extra`: the Location of a 202 or 303, the content type of a file.
  const bool location = status == 202 || status == 303;
  const std::string type = !location && !extra.empty() ? extra : "text/plain; charset=utf-8";
  // Only the texts typed "text/plain; charset" get a closing newline. The metrics type begins
  // "text/plain; version", so that file goes out unchanged. Content-Length is taken from text
  // after this step: "ok" counts as 3 bytes.
  const std::string text = type.rfind("text/plain; charset", 0) == 0 && !body.empty() ? body + "\n" : body;
  QHttpServerResponder& responder = exchange.responder;
  responder.writeStatusLine(static_cast<Status>(status));
  responder.writeHeader("Content-Type", QByteArray::fromStdString(type));
  responder.writeHeader("Content-Length", QByteArray::number(static_cast<qulonglong>(text.size())));
  responder.writeHeader("Cache-Control", "no-store");
  if (location) responder.writeHeader("Location", QByteArray::fromStdString(extra));
  if (status == 303) responder.writeHeader("Set-Cookie", QByteArray::fromStdString(exchange.cookie));
  // Applies to both the status page and the token form at "/", but not to the 401 form that Login
  // sends.
  if (type == kHtml && status == 200 && exchange.path == "/") {
    responder.writeHeader("Refresh", "10");
    // Nothing from elsewhere, no script, no framing by another site.
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; "
                          "frame-ancestors 'none'");
  }
  if (status == 401) responder.writeHeader("WWW-Authenticate", "Bearer realm=\"kalvento\"");
  if (status == 405) responder.writeHeader("Allow", exchange.path.rfind(kRequestsPath, 0) == 0 ? "GET, PUT" : "GET");
  responder.writeBody(text.data(), static_cast<qint64>(text.size()));
  // A connection that stays open starts its next request with the full byte allowance and a fresh
  // idle time; without the reset the sizes of successive requests would add up to a 413.
  socket->setProperty(kBytesProperty, 0);
  socket->setProperty(kBusyProperty, false);
  // Finds the timer that incomingConnection made as the socket's child.
  if (auto* idle = socket->findChild<QTimer*>()) idle->start();
  // Out before the link may end (a lost printer ends it right after).
  socket->flush();
}

}  // namespace kalvento
