// The status page in a real browser (headless Chromium) against the real
// Brovinta on fp550-sim: its states, its token form, its HTML checked by a
// parser, nothing loaded from elsewhere. Screenshots go to the test's
// folder (status-page-*.png) for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DatabaseFixture.h"
#include "HttpCall.h"
#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

const std::string kToken = "page-t0ken";

// Checks with Python's html.parser that every element opened is closed in
// order and that nothing refers to another host; empty when all is well.
std::string HtmlProblems(const std::string& html) {
  testing::TempFolder folder;
  std::ofstream(folder / "page.html", std::ios::binary) << html;
  std::ofstream(folder / "check.py") << R"(import sys, html.parser
VOID = {"meta","br","input","link","img","hr","rect","line"}
class P(html.parser.HTMLParser):
    def __init__(s): super().__init__(); s.stack=[]; s.problems=[]
    def handle_starttag(s, tag, attrs):
        for k, v in attrs:
            if k in ("src","href","action") and v and not v.startswith("/"): s.problems.append("refers to " + v)
        if tag == "script": s.problems.append("script")
        if tag not in VOID: s.stack.append(tag)
    def handle_startendtag(s, tag, attrs): pass
    def handle_endtag(s, tag):
        if tag in VOID: return
        if not s.stack or s.stack[-1] != tag: s.problems.append("unbalanced </%s> in %s" % (tag, s.stack)); return
        s.stack.pop()
p = P(); p.feed(open(sys.argv[1], encoding="utf-8").read()); p.close()
if not open(sys.argv[1]).read().startswith("<!DOCTYPE html>"): p.problems.append("no doctype")
if p.stack: p.problems.append("unclosed " + str(p.stack))
print("\n".join(p.problems))
)";
  const auto run =
      ChildProcess::Run({"/usr/bin/python3", folder / "check.py", folder / "page.html"}, std::chrono::seconds(30));
  return run.output + run.errors;
}

// Headless Chromium opens `url` (or the file `html`) and writes its screenshot.
std::string Screenshot(const std::string& url, const std::string& name) {
  testing::TempFolder profile;
  const std::string shot = std::filesystem::current_path() / ("status-page-" + name + ".png");
  std::filesystem::remove(shot);
  std::vector<std::string> arguments{"/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.Path(),
                                     "--window-size=480,1600",
                                     "--screenshot=" + shot};
  if (::geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back(url);
  ChildProcess::Run(arguments, std::chrono::seconds(60));
  return shot;
}

// Opens the page in headless Chromium as a technician would, with the token
// already given: through a small forwarder on 127.0.0.1 standing in for the
// shop's reverse proxy, which passes every request to the link with the
// token added. Chromium's net log then tells every request the page made
// (the requests whose network isolation key is the page's site; Chromium's
// own background traffic has other keys), and every host but 127.0.0.1
// fails to resolve, so nothing leaves the machine. Prints one line per
// request of the page that went anywhere but the link, or what kept the
// check from being made; nothing when all is well.
std::string RequestsElsewhere(std::uint16_t linkPort, const std::string& name) {
  testing::TempFolder folder;
  const std::string shot = std::filesystem::current_path() / ("status-page-" + name + ".png");
  std::filesystem::remove(shot);
  std::ofstream(folder / "open.py") << R"(import sys, os, json, threading, subprocess, http.server, http.client
link_port, token, shot, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
forwarded = []
class Forward(http.server.BaseHTTPRequestHandler):
    def do_GET(s):
        forwarded.append(s.path)
        c = http.client.HTTPConnection("127.0.0.1", link_port, timeout=30)
        c.request("GET", s.path, headers={"Authorization": "Bearer " + token})
        r = c.getresponse(); body = r.read()
        s.send_response(r.status)
        for k, v in r.getheaders():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"): s.send_header(k, v)
        s.send_header("Content-Length", str(len(body))); s.end_headers(); s.wfile.write(body)
    def log_message(s, *a): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Forward)
threading.Thread(target=server.serve_forever, daemon=True).start()
origin = "http://127.0.0.1:%d/" % server.server_address[1]
log = os.path.join(work, "net.json")
args = ["/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--log-net-log=" + log,
        "--window-size=480,1600", "--screenshot=" + shot]
if os.geteuid() == 0: args.append("--no-sandbox")
subprocess.run(args + [origin], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
server.shutdown()
events = json.load(open(log))
start_job = events["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
page_requests = []
for e in events["events"]:
    p = e.get("params") or {}
    if e["type"] == start_job and "url" in p and p.get("network_isolation_key", "").startswith("http://127.0.0.1 "):
        page_requests.append(p["url"])
if origin not in page_requests: print("the page itself was not requested: %s" % page_requests)
if "/" not in forwarded: print("the link was not asked for the page")
for url in page_requests:
    if not url.startswith(origin): print("requested " + url)
)";
  const auto run =
      ChildProcess::Run({"/usr/bin/python3", folder / "open.py", std::to_string(linkPort), kToken, shot, folder.Path()},
                        std::chrono::seconds(120));
  return run.output + run.errors;
}

struct PageShop {
  explicit PageShop(std::vector<std::string> simulatorArguments = {}) : shop(std::move(simulatorArguments)) {
    shop.AppendSettings("[Api]\nListen=127.0.0.1:" + std::to_string(port) + "\nToken=" + kToken + "\n");
    ::chmod(shop.ConfPath().c_str(), 0640);
  }
  HttpReply Page() const { return HttpCall(port, "GET", "/", std::nullopt, kToken); }
  // The page as the browser shows it (saved, then opened from the file:
  // it loads nothing, so it looks the same).
  std::string Shot(const std::string& name) const {
    const HttpReply page = Page();
    const std::string file = std::filesystem::current_path() / ("status-page-" + name + ".html");
    std::ofstream(file, std::ios::binary) << page.body;
    return Screenshot("file://" + file, name);
  }
  std::uint16_t port = FreeLoopbackPort();
  LinkInstallation shop;
};

TEST(StatusPageTest, IdleWithReceiptsOfTheDay) {
  PageShop page;
  page.shop.Start();
  ASSERT_TRUE(page.shop.WaitReady()) << page.shop.Output();
  for (int i = 1; i <= 3; ++i) {
    const HttpReply put = HttpCall(page.port, "PUT", "/requests/ABC_" + std::to_string(i) + ".csv",
                                   ReceiptCsv({"1001,0,Hleb,45.00," + std::to_string(i)}), kToken);
    ASSERT_EQ(put.status, 200) << put.body;
  }
  // The status file follows the link within its publication pace.
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return page.Page().body.find("SPREMAN") != std::string::npos; }, 60s));
  const HttpReply reply = page.Page();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("refresh"), "10");
  EXPECT_NE(reply.Header("content-security-policy").find("default-src 'none'"), std::string::npos);
  EXPECT_NE(reply.body.find("SPREMAN"), std::string::npos);
  EXPECT_NE(reply.body.find("270.00"), std::string::npos) << reply.body;  // 45 + 90 + 135
  EXPECT_NE(reply.body.find("<svg"), std::string::npos);
  EXPECT_NE(reply.body.find("ABC_3.mlx"), std::string::npos);
  EXPECT_EQ(HtmlProblems(reply.body), "\n") << reply.body;
  EXPECT_TRUE(std::filesystem::exists(page.Shot("idle")));
  // In the browser itself, the page asks nothing of anyone but the link.
  EXPECT_EQ(RequestsElsewhere(page.port, "idle-from-the-link"), "");
}

TEST(StatusPageTest, TheTokenFormKeepsTheTokenInACookieAndRefusesAWrongOne) {
  PageShop page;
  page.shop.Start();
  ASSERT_TRUE(page.shop.WaitReady()) << page.shop.Output();

  const HttpReply form = HttpCall(page.port, "GET", "/");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form method=\"post\" action=\"/login\">"), std::string::npos) << form.body;
  EXPECT_EQ(form.body.find("SPREMAN"), std::string::npos);
  EXPECT_EQ(HtmlProblems(form.body), "\n");
  EXPECT_TRUE(std::filesystem::exists(Screenshot("http://127.0.0.1:" + std::to_string(page.port) + "/", "form")));

  const HttpReply wrong = HttpCall(page.port, "POST", "/login", std::string("token=nope"), std::nullopt,
                                   {"Content-Type: application/x-www-form-urlencoded"});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_NE(wrong.body.find("Pristup odbijen"), std::string::npos);
  EXPECT_TRUE(wrong.Header("set-cookie").empty());

  const HttpReply right = HttpCall(page.port, "POST", "/login", "token=" + kToken, std::nullopt,
                                   {"Content-Type: application/x-www-form-urlencoded"});
  EXPECT_EQ(right.status, 303);
  EXPECT_EQ(right.Header("location"), "/");
  const std::string cookie = right.Header("set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find(kToken), std::string::npos) << "the cookie holds no token in clear";
  const HttpReply withCookie =
      HttpCall(page.port, "GET", "/", std::nullopt, std::nullopt, {"Cookie: " + cookie.substr(0, cookie.find(';'))});
  EXPECT_NE(withCookie.body.find("SPREMAN"), std::string::npos) << withCookie.body;
  // The cookie opens the page only: requests still need the token.
  EXPECT_EQ(HttpCall(page.port, "GET", "/status", std::nullopt, std::nullopt,
                     {"Cookie: " + cookie.substr(0, cookie.find(';'))})
                .status,
            401);
}

TEST(StatusPageTest, APrinterLostIsRedAndAPaperOutAmber) {
  {
    PageShop page;
    page.shop.Printer().Stop();  // no printer on the port yet
    page.shop.Start();
    ASSERT_TRUE(
        LinkInstallation::WaitUntil([&] { return page.Page().body.find("CEKA PORT") != std::string::npos; }, 30s))
        << page.Page().body << page.shop.Output();
    const std::string body = page.Page().body;
    EXPECT_NE(body.find("#ef6c00"), std::string::npos);
    // No day read yet is no fault: the page never calls it one.
    EXPECT_EQ(body.find("Baza se sada ne moze procitati"), std::string::npos) << body;
    EXPECT_TRUE(std::filesystem::exists(page.Shot("waiting-for-port")));
  }
  {
    PageShop page({"--power-off"});
    page.shop.Start();
    ASSERT_TRUE(LinkInstallation::WaitUntil(
        [&] { return page.Page().body.find("STAMPAC IZGUBLJEN") != std::string::npos || !page.shop.Running(); }, 60s));
    if (page.shop.Running()) {
      EXPECT_NE(page.Page().body.find("#c62828"), std::string::npos);
      EXPECT_TRUE(std::filesystem::exists(page.Shot("printer-lost")));
    }
  }
}

TEST(StatusPageTest, APrinterThatStopsAnsweringWhileIdleIsLostOnThePage) {
  PageShop page;
  page.shop.AppendSettings("[Status]\nPrinterCheck=1\n");
  page.shop.Start();
  ASSERT_TRUE(page.shop.WaitReady()) << page.shop.Output();
  page.shop.Printer().Control(R"({"power":"off"})");
  ASSERT_TRUE(
      LinkInstallation::WaitUntil([&] { return page.Page().body.find("STAMPAC IZGUBLJEN") != std::string::npos; }, 60s))
      << page.Page().body << page.shop.Output();
  EXPECT_TRUE(page.shop.Running()) << "the link keeps serving while its printer is lost";
  EXPECT_NE(page.Page().body.find("#c62828"), std::string::npos);
  EXPECT_EQ(HtmlProblems(page.Page().body), "\n");
  EXPECT_TRUE(std::filesystem::exists(page.Shot("printer-lost-idle")));
}

// The link waits for paper in the middle of a receipt: the page is served
// meanwhile, amber, and the receipt prints once the paper is back.
TEST(StatusPageTest, APaperWaitDuringAReceiptIsAmberOnThePage) {
  PageShop page;
  page.shop.Start();
  ASSERT_TRUE(page.shop.WaitReady()) << page.shop.Output();
  page.shop.Printer().Control(R"({"paper":"out"})");
  page.shop.Drop("ABC_51.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(
      LinkInstallation::WaitUntil([&] { return page.Page().body.find("CEKA PAPIR") != std::string::npos; }, 60s))
      << page.Page().body << page.shop.Output();
  const std::string body = page.Page().body;
  EXPECT_NE(body.find("#ef6c00"), std::string::npos);
  // The day is read between passes only: not yet is no fault.
  EXPECT_EQ(body.find("Baza se sada ne moze procitati"), std::string::npos) << body;
  EXPECT_EQ(HtmlProblems(body), "\n");
  EXPECT_TRUE(std::filesystem::exists(page.Shot("waiting-for-paper")));

  page.shop.Printer().Control(R"({"paper":"in"})");
  ASSERT_TRUE(page.shop.WaitForAnswer("ABC_51.ok", 60s)) << page.shop.Output();
  EXPECT_EQ(page.shop.Answer("ABC_51.ok"), "45.00");
  EXPECT_EQ(page.shop.Printer().Printed("fiscal_receipt").size(), 1u);
}

TEST(StatusPageTest, ADayCloseWhoseBooksDifferIsShownWithItsDifference) {
  PageShop page;
  page.shop.Start();
  ASSERT_TRUE(page.shop.WaitReady()) << page.shop.Output();
  page.shop.Drop("ABC_41.csv", ReceiptCsv({"1001,0,Hleb,45.00,1"}));
  ASSERT_TRUE(page.shop.WaitForAnswer("ABC_41.ok")) << page.shop.Output();
  page.shop.Printer().Control(R"({"receipt_by_hand":700})");  // a receipt the link never saw
  page.shop.Drop("CMD_42.csv", "90,\r\n");
  ASSERT_TRUE(page.shop.WaitForAnswer("CMD_42.ok", 60s)) << page.shop.Output();
  ASSERT_TRUE(LinkInstallation::WaitUntil(
      [&] { return page.Page().body.find("knjige se ne slazu") != std::string::npos; }, 60s))
      << page.Page().body;
  const std::string body = page.Page().body;
  EXPECT_NE(body.find("UKUPNO"), std::string::npos) << body;
  EXPECT_EQ(HtmlProblems(body), "\n");
  EXPECT_TRUE(std::filesystem::exists(page.Shot("day-close-differs")));
}

}  // namespace
}  // namespace kalvento::e2e
