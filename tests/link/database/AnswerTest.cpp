// Answer files: name, content, and that a reader never sees half of one.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "AnswerWriter.h"
#include "DatabaseFixture.h"
#include "LinkError.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class Answers : public ::testing::Test {
 protected:
  TempFolder inbound_;
  TempFolder answers_;
  AnswerWriter work_{[this] { return answers_.Path(); }};
};

TEST_F(Answers, ASuccessWithEmptyTextIsALineEndUnderTheRequestsNameWithOk) {
  work_.WriteAnswer("Cmd_143005123.mlx", "", true);
  EXPECT_EQ(Names(answers_.Path()), std::set<std::string>{"Cmd_143005123.ok"});
  EXPECT_EQ(ReadFile(answers_ / "Cmd_143005123.ok"), "\r\n");
  EXPECT_TRUE(fs::is_empty(inbound_.Path())) << "nothing is left in the inbound folder";
}

TEST_F(Answers, CommErrKeepsItsNameAndASecondOneReplacesTheFirst) {
  work_.WriteAnswer("Comm.err", "Nema veze sa stampacem", false);
  EXPECT_EQ(ReadFile(answers_ / "Comm.err"), "Nema veze sa stampacem\r\n");
  work_.WriteAnswer("Comm.err", "Druga", false);
  EXPECT_EQ(ReadFile(answers_ / "Comm.err"), "Druga\r\n");
  EXPECT_EQ(Names(answers_.Path()), std::set<std::string>{"Comm.err"});
}

TEST_F(Answers, AnEarlierAnswerOfTheSameNameIsReplacedWhole) {
  std::ofstream(answers_ / "ABC_0001.err") << std::string(10000, 'x');
  work_.WriteAnswer("ABC_0001.csv", "Red 3 : Nepoznat artikal", false);
  EXPECT_EQ(ReadFile(answers_ / "ABC_0001.err"), "Red 3 : Nepoznat artikal\r\n");
}

TEST_F(Answers, NamesTextAndCodePage) {
  struct Case {
    const char* file;
    bool ok;
    const char* answer;
  };
  for (const Case& c : {Case{"ABC_1.csv", true, "ABC_1.ok"}, Case{"ART-7.txt", false, "ART-7.err"},
                        Case{"TXT_a.b.mlx", true, "TXT_a.b.ok"}, Case{"CMD_NOEXT", false, "CMD_NOEXT.err"}}) {
    EXPECT_EQ(AnswerName(c.file, c.ok), c.answer) << c.file;
  }
  // Line breaks inside the text stay as they are; the text goes out in the
  // ANSI code page (CP1250: Č is 0xC8, š is 0x9A).
  work_.WriteAnswer("ABC_2.csv", "Račun 12.50\nšifra", true);
  EXPECT_EQ(ReadFile(answers_ / "ABC_2.ok"), "Ra\xE8un 12.50\n\x9Aifra\r\n");
}

TEST_F(Answers, ANameTooLongForTheFolderIsAnsweredUnderAShortenedNameOfItsOwn) {
  const std::string longest = "ABC_" + std::string(247, 'x') + ".csv";  // 255 bytes
  const std::string other = "ABC_" + std::string(246, 'x') + "y.csv";   // the same, but for one byte
  std::string cyrillic = "ABC_" + std::string(232, 'x');                // the cut falls inside the first "Ж"
  for (int i = 0; i < 8; ++i) cyrillic += "\xd0\x96";
  for (const std::string& file : {longest, other, cyrillic}) {
    SCOPED_TRACE(file.size());
    const std::string answer = AnswerName(file, false);
    EXPECT_TRUE(AnswerNameShortened(file, false));
    EXPECT_LE(answer.size(), kLongestAnswerName);
    EXPECT_TRUE(answer.ends_with(".err"));
    EXPECT_EQ(answer.find('~'), answer.size() - 4 - 9);
    // Never half a character before the mark.
    EXPECT_NE(static_cast<unsigned char>(answer[answer.find('~') - 1]), 0xD0u);
    EXPECT_EQ(AnswerName(file, false), answer) << "the same request, the same answer";
    work_.WriteAnswer(file, "Zahtev nije izvrsen", false);
    EXPECT_EQ(ReadFile(answers_ / answer), "Zahtev nije izvrsen\r\n");
  }
  EXPECT_NE(AnswerName(longest, false), AnswerName(other, false));
  EXPECT_FALSE(AnswerNameShortened("ABC_1.csv", true));
}

TEST_F(Answers, ABadNameOrAMissingFolderIsReportedAndWritesNothing) {
  for (const char* bad : {"", ".", "..", "../Cmd_1.mlx", "sub/Cmd_1.mlx"}) {
    EXPECT_THROW(work_.WriteAnswer(bad, "x", true), LinkError) << bad;
  }
  EXPECT_TRUE(fs::is_empty(answers_.Path()));

  AnswerWriter nowhere([&] { return answers_ / "missing"; });
  EXPECT_THROW(nowhere.WriteAnswer("Cmd_1.mlx", "x", true), LinkError);
  AnswerWriter unset([] { return std::string(); });
  EXPECT_THROW(unset.WriteAnswer("Cmd_1.mlx", "x", true), LinkError);
}

// The answer folder is shared with other programs: a link planted under the
// temporary name must not lead the answer into another file.
TEST_F(Answers, ALinkPlantedUnderTheTemporaryNameIsNotFollowed) {
  TempFolder elsewhere;
  std::ofstream(elsewhere / "victim") << "keep me";
  fs::create_symlink(elsewhere / "victim", answers_ / ".Cmd_9.ok.tmp");
  work_.WriteAnswer("Cmd_9.mlx", "odgovor", true);
  EXPECT_EQ(ReadFile(elsewhere / "victim"), "keep me");
  EXPECT_EQ(ReadFile(answers_ / "Cmd_9.ok"), "odgovor\r\n");
  EXPECT_EQ(Names(answers_.Path()), std::set<std::string>{"Cmd_9.ok"});
}

// Names in the answer folder that were created or written in place (not
// renamed into place), as the kernel reports them; hidden names excluded.
class WrittenInPlace {
 public:
  explicit WrittenInPlace(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
      throw std::runtime_error("inotify");
    }
  }
  ~WrittenInPlace() { ::close(fd_); }
  WrittenInPlace(const WrittenInPlace&) = delete;
  WrittenInPlace& operator=(const WrittenInPlace&) = delete;

  // Drains the events seen so far; the visible names among them.
  std::set<std::string> Names() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if ((event->mask & IN_Q_OVERFLOW) != 0) names.insert("<events lost>");
        if (event->len > 0 && event->name[0] != '.') names.insert(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// A reader that polls the answer folder while answers are written (and
// rewritten) must only ever find whole answers. Catching a half-written file
// by polling is luck, so the kernel's own account of the folder decides as
// well: no visible name may ever be created or written to in place.
TEST_F(Answers, AReaderPollingTheFolderNeverSeesAPartialAnswer) {
  const std::string longText(64 * 1024, 'A');
  const std::string otherText(48 * 1024, 'B');
  const std::set<std::string> whole = {longText + "\r\n", otherText + "\r\n"};
  WrittenInPlace writtenInPlace(answers_.Path());

  std::atomic<bool> done{false};
  std::atomic<long> filesRead{0};
  std::atomic<long> partial{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::error_code ec;
      for (fs::directory_iterator it(answers_.Path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.front() == '.') continue;  // not an answer (yet)
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) continue;  // replaced between listing and opening
        std::ostringstream content;
        content << in.rdbuf();
        ++filesRead;
        if (whole.count(content.str()) == 0) ++partial;
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    work_.WriteAnswer("Cmd_" + std::to_string(i % 7) + ".mlx", i % 2 == 0 ? longText : otherText, true);
  }
  done = true;
  reader.join();
  EXPECT_GT(filesRead.load(), 0);
  EXPECT_EQ(partial.load(), 0) << "of " << filesRead.load() << " reads";
  EXPECT_EQ(writtenInPlace.Names(), std::set<std::string>{});
  EXPECT_EQ(Names(answers_.Path()).size(), 7u) << "the answers and nothing else";
}

}  // namespace
}  // namespace kalvento
