// The link's HTTP interface seen from a real HTTP client (curl) on the real
// Brovinta and fp550-sim: a request over HTTP is one more inbound file,
// answered once, printed once, whatever the caller retries, and only for
// who holds the token.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "HttpCall.h"
#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

const std::string kToken = "t0ken-of-the-till";

std::string LinkLog(const LinkInstallation& shop) {
  std::ifstream in(shop.LogsDir() + "/LINK_log.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An installation whose link listens on a free loopback port.
struct HttpShop {
  explicit HttpShop(std::vector<std::string> simulatorArguments = {}) : shop(std::move(simulatorArguments)) {
    shop.AppendSettings("[Api]\nListen=127.0.0.1:" + std::to_string(port) + "\nToken=" + kToken + "\n");
    ::chmod(shop.ConfPath().c_str(), 0640);
  }
  void Start() {
    shop.Start();
    ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  }
  HttpReply Put(const std::string& name, const std::string& body, const std::string& query = "") const {
    return HttpCall(port, "PUT", "/requests/" + name + query, body, kToken);
  }
  HttpReply Get(const std::string& path) const { return HttpCall(port, "GET", path, std::nullopt, kToken); }

  std::uint16_t port = FreeLoopbackPort();
  LinkInstallation shop;
};

TEST(HttpInterfaceTest, AReceiptIsAnsweredWithItsTotalAndARetryNeverPrintsAgain) {
  HttpShop http;
  http.Start();
  const std::string receipt = ReceiptCsv({"1001,0,Hleb,45.00,2"});

  const HttpReply printed = http.Put("ABC_1.csv", receipt);
  EXPECT_EQ(printed.status, 200) << printed.failure << printed.body << http.shop.Output();
  EXPECT_EQ(printed.body, "90.00\n");
  // The file's own answer is there too, as for any producer.
  EXPECT_EQ(http.shop.Answer("ABC_1.ok"), "90.00");

  // The retry of a caller who lost the first answer: the same answer, no
  // second receipt.
  const HttpReply retried = http.Put("ABC_1.csv", receipt);
  EXPECT_EQ(retried.status, 200) << retried.body;
  EXPECT_EQ(retried.body, "90.00\n");
  // The same name with another body, or under another extension, is refused.
  EXPECT_EQ(http.Put("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,3"})).status, 409);
  EXPECT_EQ(http.Put("ABC_1.txt", receipt).status, 409);
  EXPECT_EQ(http.Get("/requests/ABC_1.csv").body, "90.00\n");
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 1u);

  // A caller that took the answer file away still gets it from the link.
  std::filesystem::remove(http.shop.AnswerDir() + "/ABC_1.ok");
  const HttpReply kept = http.Put("ABC_1.csv", receipt);
  EXPECT_EQ(kept.status, 200);
  EXPECT_EQ(kept.body, "90.00\n");
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 1u);

  // A name a file producer already used is not taken over.
  http.shop.Drop("ABC_2.csv", ReceiptCsv({"1002,0,Mleko,100.00,1"}));
  ASSERT_TRUE(http.shop.WaitForAnswer("ABC_2.ok"));
  EXPECT_EQ(http.Put("ABC_2.csv", ReceiptCsv({"1002,0,Mleko,100.00,1"})).status, 409);
  EXPECT_EQ(http.Get("/requests/ABC_2.csv").status, 200);
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 2u);

  // The link restarted: the record still says what the request was.
  http.shop.Signal(SIGTERM);
  ASSERT_EQ(http.shop.WaitExit(30s), 0);
  http.Start();
  EXPECT_EQ(http.Put("ABC_1.csv", receipt).body, "90.00\n");
  EXPECT_EQ(http.Put("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,3"})).status, 409);
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 2u);
}

TEST(HttpInterfaceTest, RefusalsSayWhyInTheSystemsWords) {
  HttpShop http;
  http.Start();

  // A request the work pass refuses is an .err, answered 422.
  const HttpReply refused = http.Put("ABC_3.csv", "1001,0,Hleb\r\n");
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.body, http.shop.Answer("ABC_3.err").value_or("?") + "\n");

  struct Case {
    std::string method;
    std::string path;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"PUT", "/requests/XYZ_1.csv", 400, "Pogresno ime zahteva: XYZ_1.csv"},
      {"PUT", "/requests/ABC_1.exe", 400, "Pogresno ime zahteva: ABC_1.exe"},
      {"PUT", "/requests/.ABC_1.csv", 400, "Pogresno ime zahteva"},
      {"PUT", "/requests/ABC_%2F..%2F1.csv", 400, "Pogresno ime zahteva"},
      {"PUT", "/requests/ABC_1.csv?wait=soon", 400, "Pogresno cekanje (wait): soon"},
      {"GET", "/requests/ABC_9.csv", 404, "Nepoznat zahtev: ABC_9.csv"},
      {"GET", "/nowhere", 404, "Nepoznata adresa: /nowhere"},
      {"DELETE", "/requests/ABC_3.csv", 405, "Dozvoljeni su samo GET i PUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const HttpReply reply = HttpCall(http.port, c.method, c.path, std::string("x"), kToken);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << reply.body;
  }

  // Without the token nothing is looked at, and each source is logged once.
  for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("wrong")}) {
    for (const char* path : {"/requests/ABC_4.csv", "/status", "/metrics"}) {
      const HttpReply reply = HttpCall(http.port, "PUT", path, ReceiptCsv({"1001,0,Hleb,45.00,1"}), token);
      EXPECT_EQ(reply.status, 401) << path;
      EXPECT_EQ(reply.Header("www-authenticate"), "Bearer realm=\"kalvento\"");
    }
  }
  EXPECT_EQ(Count(LinkLog(http.shop), "HTTP zahtev odbijen (pogresan ili nedostaje token) sa adrese 127.0.0.1"), 1u)
      << LinkLog(http.shop);

  // An oversized body: refused before anything reaches the folder.
  const HttpReply large = http.Put("ABC_5.csv", std::string(16 * 1024 * 1024 + 1, 'x'));
  EXPECT_EQ(large.status, 413) << large.failure;
  EXPECT_EQ(large.body, "Zahtev je veci od 16777216 bajtova\n");
  EXPECT_EQ(http.Get("/requests/ABC_5.csv").status, 404);
  for (const std::string& name : http.shop.InboundListing()) EXPECT_EQ(name.find("ABC_5"), std::string::npos) << name;
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 0u);

  // What a monitor reads.
  const HttpReply status = http.Get("/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.Header("content-type"), "application/json");
  EXPECT_NE(status.body.find("\"state\""), std::string::npos) << status.body;
  const HttpReply metrics = http.Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find("kalvento_"), std::string::npos) << metrics.body;
}

TEST(HttpInterfaceTest, NothingListensUnlessItIsSwitchedOnWithAToken) {
  struct Case {
    std::string what;
    std::string settings;
    mode_t mode;
    std::string logged;  // what the link log says, empty: nothing
  };
  const std::vector<Case> cases = {
      {"by default", "", 0640, ""},
      {"without a token", "[Api]\nListen=127.0.0.1:PORT\n", 0640, "HTTP interfejs je iskljucen: nema tokena"},
      {"with a token every user may read", "[Api]\nListen=127.0.0.1:PORT\nToken=x\n", 0644,
       "mogu da procitaju svi korisnici"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint16_t port = FreeLoopbackPort();
    LinkInstallation shop;
    std::string settings = c.settings;
    if (const auto at = settings.find("PORT"); at != std::string::npos) settings.replace(at, 4, std::to_string(port));
    shop.AppendSettings(settings);
    ::chmod(shop.ConfPath().c_str(), c.mode);
    shop.Start();
    ASSERT_TRUE(shop.WaitReady()) << shop.Output();
    const HttpReply reply = HttpCall(port, "GET", "/status", std::nullopt, std::string("x"));
    EXPECT_EQ(reply.status, 0) << reply.headers;
    if (!c.logged.empty()) {
      EXPECT_NE(LinkLog(shop).find(c.logged), std::string::npos) << LinkLog(shop);
    }
  }
}

TEST(HttpInterfaceTest, ALostPrinterAnswers503AndTheRequestIsFinishedAfterTheRestart) {
  HttpShop http;
  http.Start();
  // The adapter is pulled out and plugged in again while nothing prints.
  http.shop.Printer().Restart();
  const std::string receipt = ReceiptCsv({"1001,0,Hleb,45.00,1"});
  const HttpReply lost = http.Put("ABC_1.csv", receipt);
  EXPECT_EQ(lost.status, 503) << lost.failure << lost.body << http.shop.Output();
  EXPECT_EQ(lost.body, http.shop.Answer("Comm.err").value_or("?") + "\n");
  EXPECT_EQ(http.shop.WaitExit(60s), 1) << http.shop.Output();

  http.Start();
  ASSERT_TRUE(http.shop.WaitForAnswer("ABC_1.ok", 60s)) << http.shop.Output();
  const HttpReply finished = http.Get("/requests/ABC_1.csv");
  EXPECT_EQ(finished.status, 200);
  EXPECT_EQ(finished.body, "45.00\n");
  EXPECT_EQ(http.Put("ABC_1.csv", receipt).body, "45.00\n");
  EXPECT_EQ(http.shop.Printer().Printed("fiscal_receipt").size(), 1u);
}

TEST(HttpInterfaceTest, AKillWhileTheRequestPrintsAndTheSamePutAfterTheRestartPrintOnce) {
  HttpShop http({"--print-ms", "150"});
  http.Start();
  std::vector<std::string> sales;
  for (int i = 0; i < 12; ++i)
    sales.push_back(std::to_string(2000 + i) + ",0,Artikal" + std::to_string(i) + ",10.00,1");
  const std::string receipt = ReceiptCsv(sales);

  testing::TempFolder folder;
  std::ofstream(folder / "body", std::ios::binary) << receipt;
  ChildProcess caller(CurlArguments(http.port, "PUT", "/requests/ABC_7.csv", folder / "body", kToken), {},
                      ChildProcess::Output::Keep);
  // Killed once the printer has the receipt open.
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] {
        const sim::Json state = http.shop.Printer().State();
        return state.contains("fiscal_receipt") && !state["fiscal_receipt"].is_null();
      },
      60s));
  http.shop.Kill();
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return caller.Poll(); }, 30s));
  EXPECT_TRUE(http.shop.Printer().Printed("fiscal_receipt").empty());

  http.Start();
  const HttpReply again = http.Put("ABC_7.csv", receipt, "?wait=120");
  EXPECT_EQ(again.status, 200) << again.body << http.shop.Output();
  EXPECT_EQ(again.body, "120.00\n");
  // The receipt cut by the kill was cancelled on the printer; each article
  // stands sold exactly once, and the books hold what the printer holds.
  std::map<std::string, int> sold;
  const auto printedReceipts = http.shop.Printer().Printed("fiscal_receipt");
  for (const auto& printed : printedReceipts) {
    for (const auto& line : printed.at("lines")) {
      if (!line.value("cancelled", false)) ++sold[line.at("name").get<std::string>()];
    }
  }
  for (int i = 0; i < 12; ++i) EXPECT_EQ(sold["Artikal" + std::to_string(i)], 1) << i;
  EXPECT_EQ(http.shop.Scalar("select count(*) from payments"), std::to_string(printedReceipts.size()));
  EXPECT_EQ(http.shop.Scalar("select count(*) from sales where ind_storno = 'N'"), "12");
  EXPECT_EQ(http.Put("ABC_7.csv", receipt).body, "120.00\n");
}

}  // namespace
}  // namespace kalvento::e2e
