// The inbound folder when things go wrong, seen from outside on the real
// Brovinta and fp550-sim: requests that cannot be removed, a file the link
// may not read, a day close the printer refuses, and requests a stopped link
// had begun. Whatever happens, no request is carried out twice and every one
// is answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// A user id no file of the test belongs to.
constexpr uid_t kSomeoneElse = 65534;

struct Request {
  std::string name;
  std::string content;
};

// One request of every kind, as a producer drops them; each does something
// the printer's journal shows.
std::vector<Request> OneOfEveryKind() {
  return {
      {"ABC_61.mlx", LinkInstallation::ConvertedPacket("ABC_61.csv", ReceiptCsv({"6101,0,Hleb,45.00,1"}))},
      {"ABC_62.csv", ReceiptCsv({"6201,0,Mleko,99.90,1"})},
      {"CMD_63.csv", "50,10.00\r\n"},  // money into the till
      {"TXT_64.mlx", LinkInstallation::ConvertedPacket("TXT_64.csv", "Dobar\r\n")},
      {"ART-N65.mlx", LinkInstallation::ConvertedPacket("ART-N65.csv", "6501,0,Sir,10.00,1\r\n")},
  };
}

std::string AnswerOf(const std::string& request, const char* extension) {
  return std::filesystem::path(request).replace_extension(extension).string();
}

// How often the printer carried out what the requests of OneOfEveryKind ask.
struct Executions {
  std::size_t receipts = 0;
  std::size_t deposits = 0;
  std::size_t texts = 0;
  std::size_t articles = 0;
};
Executions Executed(LinkInstallation& shop) {
  Executions done;
  done.receipts = shop.Printer().Printed("fiscal_receipt").size();
  done.deposits = shop.Printer().Printed("cash").size();
  done.texts = shop.Printer().Printed("nonfiscal_receipt").size();
  for (const auto& request : shop.Printer().Printed("request")) {
    if (!request.value("refused", false) && request.at("cmd").get<std::int64_t>() == 107 &&
        request.value("data", std::string()).starts_with("P")) {
      ++done.articles;
    }
  }
  return done;
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Sets or clears the append-only attribute; false where the file system has
// none.
bool SetAppendOnly(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Every request answered ".err" once (the same answer file stays through
// later passes), none carried out, all still lying where they were dropped,
// and the link still working.
void ExpectAnsweredOnceAndNeverCarriedOut(LinkInstallation& shop, const std::vector<Request>& requests) {
  for (const Request& request : requests) {
    ASSERT_TRUE(shop.WaitForAnswer(AnswerOf(request.name, ".err"))) << request.name << "\n" << shop.Output();
  }
  std::map<std::string, ino_t> answers;
  for (const Request& request : requests) {
    const std::string answer = AnswerOf(request.name, ".err");
    answers[answer] = Inode(shop.AnswerDir() + "/" + answer);
    EXPECT_NE(shop.Answer(answer)->find("link ne moze da preuzme file"), std::string::npos) << *shop.Answer(answer);
  }
  std::this_thread::sleep_for(2s);  // four more passes
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    EXPECT_EQ(Inode(shop.AnswerDir() + "/" + AnswerOf(request.name, ".err")), answers[AnswerOf(request.name, ".err")])
        << "answered again";
    EXPECT_FALSE(shop.Answer(AnswerOf(request.name, ".ok")).has_value());
    EXPECT_TRUE(shop.Waiting(request.name));
  }
  const Executions done = Executed(shop);
  EXPECT_EQ(done.receipts, 0u);
  EXPECT_EQ(done.deposits, 0u);
  EXPECT_EQ(done.texts, 0u);
  EXPECT_EQ(done.articles, 0u);
  EXPECT_TRUE(shop.Running()) << shop.Output();
}

// A folder in which the link may read but neither rename nor delete: the
// shop's folder without the delete right for the link's user.
TEST(RefusingFolderTest, RequestsThatCannotBeRemovedAreAnsweredOnceAndNeverCarriedOut) {
  LinkInstallation shop;
  shop.Start(LinkInstallation::Rights::FilePermissionsApply);
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  const std::vector<Request> requests = OneOfEveryKind();
  shop.Signal(SIGSTOP);
  for (const Request& request : requests) shop.Drop(request.name, request.content);
  ASSERT_EQ(::chown(shop.InboundDir().c_str(), kSomeoneElse, kSomeoneElse), 0);
  ASSERT_EQ(::chmod(shop.InboundDir().c_str(), 0755), 0);
  shop.Signal(SIGCONT);

  ExpectAnsweredOnceAndNeverCarriedOut(shop, requests);
}

// Files marked append-only: no one, root included, may rename or delete them.
TEST(RefusingFolderTest, AppendOnlyRequestsAreAnsweredOnceAndNeverCarriedOut) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  const std::vector<Request> requests = OneOfEveryKind();
  std::vector<std::string> marked;
  struct Unmark {
    std::vector<std::string>& paths;
    ~Unmark() {
      for (const std::string& path : paths) SetAppendOnly(path, false);
    }
  } unmark{marked};
  shop.Signal(SIGSTOP);
  for (const Request& request : requests) {
    shop.Drop(request.name, request.content);
    const std::string path = shop.InboundDir() + "/" + request.name;
    if (!SetAppendOnly(path, true)) {
      shop.Signal(SIGCONT);
      GTEST_SKIP() << "this file system has no append-only attribute";
    }
    marked.push_back(path);
  }
  shop.Signal(SIGCONT);

  ExpectAnsweredOnceAndNeverCarriedOut(shop, requests);
}

// A file the link may not open (a producer's umask 077) is answered and
// taken away; the files after it in the folder do not wait for it.
TEST(UnreadableFileTest, AnUnreadableFileIsAnsweredAndTheFilesAfterItAreTaken) {
  LinkInstallation shop;
  shop.Start(LinkInstallation::Rights::FilePermissionsApply);
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  shop.Signal(SIGSTOP);
  for (int i = 81; i <= 84; ++i) {
    shop.Drop("ABC_" + std::to_string(i) + ".csv",
              ReceiptCsv({std::to_string(8000 + i) + ",0,Artikal-" + std::to_string(i) + ",1.00,1"}));
  }
  const std::vector<std::string> listed = shop.InboundListing();
  ASSERT_EQ(listed.size(), 4u);
  // The first the link meets is the one it may not read.
  const std::string unreadable = listed.front();
  ASSERT_EQ(::chown((shop.InboundDir() + "/" + unreadable).c_str(), kSomeoneElse, kSomeoneElse), 0);
  ASSERT_EQ(::chmod((shop.InboundDir() + "/" + unreadable).c_str(), 0600), 0);
  shop.Signal(SIGCONT);

  ASSERT_TRUE(shop.WaitForAnswer(AnswerOf(unreadable, ".err"))) << shop.Output();
  EXPECT_EQ(shop.Answer(AnswerOf(unreadable, ".err")),
            "Greska pri citanju file-a: " + shop.InboundDir() + "/" + unreadable);
  for (std::size_t i = 1; i < listed.size(); ++i) {
    EXPECT_TRUE(shop.WaitForAnswer(AnswerOf(listed[i], ".ok"))) << listed[i] << "\n" << shop.Output();
  }
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 3u);
  EXPECT_TRUE(LinkInstallation::WaitUntil([&] { return shop.InboundListing().empty(); }, 5s));
  EXPECT_TRUE(shop.Running());
}

// Entries named like requests that the link cannot take as they are: names
// too long for the link's hidden claim name, and a FIFO, a folder and a link.
// Each is answered ".err" once (the one whose answer name would be too long
// under a shortened name, which the link log ties to the full one), none
// holds up the folder, and the link is not left looking busy.
TEST(OddEntriesTest, EachIsAnsweredOnceAndTheFolderKeepsFlowing) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  const std::string longest = "ABC_" + std::string(247, 'x') + ".csv";  // 255 bytes, the most a name may have
  const std::string noExtension = "ABC_" + std::string(251, 'y');       // its answer would need 259
  shop.Signal(SIGSTOP);
  // Straight under their names: the link is stopped, and no hidden name
  // longer than these would fit.
  for (const std::string& name : {longest, noExtension}) {
    std::ofstream(shop.InboundDir() + "/" + name, std::ios::binary) << ReceiptCsv({"7101,0,Hleb,45.00,1"});
  }
  ASSERT_EQ(::mkfifo((shop.InboundDir() + "/ABC_fifo.csv").c_str(), 0660), 0);
  std::filesystem::create_directory(shop.InboundDir() + "/ABC_dir.csv");
  std::filesystem::create_symlink(shop.ConfPath(), shop.InboundDir() + "/ABC_link.mlx");
  shop.Drop("ABC_72.csv", ReceiptCsv({"7201,0,Mleko,99.90,1"}));
  shop.Signal(SIGCONT);

  ASSERT_TRUE(shop.WaitForAnswer("ABC_72.ok")) << shop.Output();
  const std::string shortened = "ABC_" + std::string(251, 'y').substr(0, 250 - 4 - 4 - 9);
  std::map<std::string, std::string> expected = {
      {AnswerOf(longest, ".err").substr(0, 200), "ime file-a je predugo za link (255 bajtova)"},
      {shortened, "ime file-a je predugo za link (255 bajtova)"},
      {"ABC_fifo.err", "nije obican file: " + shop.InboundDir() + "/ABC_fifo.csv"},
      {"ABC_dir.err", "nije obican file: " + shop.InboundDir() + "/ABC_dir.csv"},
      {"ABC_link.err", "nije obican file: " + shop.InboundDir() + "/ABC_link.mlx"},
  };
  std::map<std::string, ino_t> answered;
  for (const auto& [start, text] : expected) {
    std::string found;
    ASSERT_TRUE(LinkInstallation::WaitUntil(
        [&] {
          for (const std::string& name : shop.AnswerNames()) {
            if (name.starts_with(start) && name.ends_with(".err")) found = name;
          }
          return !found.empty();
        },
        20s))
        << start << "\n"
        << shop.Output();
    EXPECT_LE(found.size(), 250u) << found;
    EXPECT_NE(shop.Answer(found)->find(text), std::string::npos) << found << ": " << *shop.Answer(found);
    answered[found] = Inode(shop.AnswerDir() + "/" + found);
  }
  EXPECT_TRUE(LinkInstallation::WaitUntil([&] { return !shop.Waiting(longest) && !shop.Waiting(noExtension); }, 5s))
      << "answered, and taken out of the folder";
  std::this_thread::sleep_for(2s);  // four more passes
  for (const auto& [answer, inode] : answered) EXPECT_EQ(Inode(shop.AnswerDir() + "/" + answer), inode) << answer;

  std::ifstream logFile(shop.LogsDir() + "/LINK_log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Odgovor na " + noExtension + " je upisan kao " + shortened), std::string::npos) << log;
  const LinkInstallation::ProgramRun status = shop.RunProgram({"--status"});
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_NE(status.output.find("State:        idle"), std::string::npos) << status.output;
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
  EXPECT_TRUE(shop.Running());
}

// The printer refuses the Z report: the request that asked for it hears the
// printer's text, and the link works on.
TEST(RefusedDayCloseTest, TheRequestIsAnsweredWithThePrintersTextAndWorkGoesOn) {
  LinkInstallation shop;
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop("ABC_90.csv", ReceiptCsv({"9001,0,Hleb,45.00,1"}));  // the printer is not idle after it
  ASSERT_TRUE(shop.WaitForAnswer("ABC_90.ok")) << shop.Output();

  struct Case {
    const char* name;
    const char* content;
  };
  const Case cases[] = {{"CMD_91.csv", "90\r\n"}, {"ART-R92.csv", "9001,0,Hleb,50.00,1\r\n"}};
  int after = 93;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.Printer().Control(R"({"refuse_command":69})");
    const std::string next = "CMD_" + std::to_string(after++) + ".csv";
    shop.Signal(SIGSTOP);
    shop.Drop(c.name, c.content);
    shop.Drop(next, "70\r\n");
    shop.Signal(SIGCONT);
    ASSERT_TRUE(shop.WaitForAnswer(AnswerOf(c.name, ".err"))) << shop.Output();
    EXPECT_EQ(shop.Answer(AnswerOf(c.name, ".err"))->rfind("Komanda 69 - Zatvaranje dana neuspesno\n", 0), 0u)
        << *shop.Answer(AnswerOf(c.name, ".err"));
    EXPECT_TRUE(shop.WaitForAnswer(AnswerOf(next, ".ok"))) << shop.Output();
    EXPECT_TRUE(shop.Running()) << shop.Output();
    EXPECT_FALSE(shop.Waiting(c.name));
  }
  EXPECT_TRUE(shop.Printer().Printed("report").empty());
  EXPECT_EQ(shop.Scalar("select count(*) from zets where dtm_tran is not null"), "0");
}

// What a stopped link had begun lies in the inbound folder under its hidden
// claimed name. The next start carries each on as its kind allows, and files
// still under their own names are new work for the first pass.
TEST(InterruptedRequestsTest, EachIsFinishedOrAnsweredAndNothingIsCarriedOutTwice) {
  LinkInstallation shop;
  std::filesystem::create_directories(shop.InboundDir());
  const auto claimed = [&](const std::string& request, const std::string& content) {
    shop.Drop("." + request + ".claimed", content);
  };
  // A receipt taken but not yet loaded.
  claimed("ABC_71.mlx", LinkInstallation::ConvertedPacket("ABC_71.csv", ReceiptCsv({"7101,0,Hleb,45.00,1"})));
  // A receipt stopped in its conversion: the packet made from it goes.
  claimed("ABC_72.csv", ReceiptCsv({"7201,0,Mleko,99.90,1"}));
  claimed("ABC_72.mlx", LinkInstallation::ConvertedPacket("ABC_72.csv", ReceiptCsv({"7201,0,Mleko,99.90,1"})));
  // A text and a command that may have been carried out in part.
  claimed("TXT_73.mlx", LinkInstallation::ConvertedPacket("TXT_73.csv", "Dobar\r\n"));
  claimed("CMD_74.mlx", LinkInstallation::ConvertedPacket("CMD_74.csv", "50,10.00\r\n"));
  // An article file, whose operations may be repeated.
  claimed("ART-N75.mlx", LinkInstallation::ConvertedPacket("ART-N75.csv", "7501,0,Sir,10.00,1\r\n"));
  // New work, never begun.
  shop.Drop("ABC_76.mlx", LinkInstallation::ConvertedPacket("ABC_76.csv", ReceiptCsv({"7601,0,So,30.00,1"})));
  shop.Drop("ABC_77.mlx", LinkInstallation::ConvertedPacket("ABC_77.csv", ReceiptCsv({"7701,0,Ulje,20.00,1"})));

  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  for (const char* answer : {"ABC_71.ok", "ABC_72.ok", "ART-N75.ok", "ABC_76.ok", "ABC_77.ok"}) {
    EXPECT_TRUE(shop.WaitForAnswer(answer)) << answer << "\n" << shop.Output();
  }
  EXPECT_EQ(shop.Answer("ABC_71.ok"), "45.00");
  EXPECT_EQ(shop.Answer("ABC_72.ok"), "99.90");
  ASSERT_TRUE(shop.Answer("TXT_73.err").has_value());
  ASSERT_TRUE(shop.Answer("CMD_74.err").has_value());
  EXPECT_NE(shop.Answer("CMD_74.err")->find("nije ponovljena"), std::string::npos) << *shop.Answer("CMD_74.err");

  const Executions done = Executed(shop);
  EXPECT_EQ(done.receipts, 4u);
  EXPECT_EQ(done.texts, 0u);
  EXPECT_EQ(done.deposits, 0u);
  EXPECT_EQ(done.articles, 5u) << "the new article of each of the four receipts, and ART-N75's";
  for (const char* article : {"7101", "7201", "7601", "7701"}) {
    EXPECT_EQ(shop.Scalar(std::string("select count(*) from sales where art_id = '") + article + "'"), "1") << article;
  }
  EXPECT_EQ(shop.InboundListing(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_empty(shop.InboundDir()));
}

}  // namespace
}  // namespace kalvento::e2e
