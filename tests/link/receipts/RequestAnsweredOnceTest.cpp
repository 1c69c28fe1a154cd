// Every request, of every kind, is answered exactly once: its file (or its
// claim) goes only after its answer is written. A request whose answer
// cannot be written stays for the next start, which answers it; a file its
// producer opens again for writing after the folder was listed is not read
// half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Interruptions.h"
#include "LinkRig.h"

namespace kalvento::testing {
namespace {

std::string Claimed(const std::string& request) { return "." + request + ".claimed"; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> InboundEntries(const LinkRig& rig) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(rig.InboundDir())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A file the link refuses to convert, met while no answer can be written:
// it stays (claimed), and the next start answers it once.
TEST(RequestAnsweredOnceTest, ARefusedFileWhoseAnswerCannotBeWrittenIsAnsweredAtTheNextStart) {
  struct Case {
    const char* file;
    const char* content;
    const char* answer;
    const char* answerStart;
  };
  const Case cases[] = {
      {"ABC_5.doc", "1001,0,Hleb,45.00,1\r\nKRAJBONA,,,,\r\n", "ABC_5.err", "Pogresna ekstenzija file-a: "},
      {"ABC_6.xml", "<nije xml", "ABC_6.err", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LinkRig rig;
    rig.Start();
    WriteFile(rig.InboundDir() + "/" + c.file, c.content);
    rig.BlockAnswers(true);
    EXPECT_TRUE(rig.RunPass().has_value()) << "the answer cannot be written";
    EXPECT_EQ(InboundEntries(rig), std::vector<std::string>{Claimed(c.file)}) << "the file was dropped unanswered";
    rig.Stop();
    rig.BlockAnswers(false);

    rig.Start();
    rig.RecoverAtStart();
    rig.RunPass();
    EXPECT_EQ(rig.AnswerNames(), std::vector<std::string>{c.answer});
    EXPECT_TRUE(rig.Answer(c.answer).value_or("").starts_with(c.answerStart)) << *rig.Answer(c.answer);
    EXPECT_TRUE(InboundEntries(rig).empty());
    EXPECT_TRUE(rig.Printer().Printed("fiscal_receipt").empty());
  }
}

// Requests a stopped link had claimed and that the next start may not
// carry out again: their claims go only once their ".err" is written, so
// an answer folder that refuses at that start leaves them for the one after.
TEST(RequestAnsweredOnceTest, AClaimAnsweredAtStartGoesOnlyOnceItsAnswerIsWritten) {
  struct Case {
    const char* what;
    std::vector<const char*> claims;
    const char* answerStart;
  };
  const Case cases[] = {
      {"a command", {"CMD_7.mlx"}, "Komanda je prekinuta zaustavljanjem linka"},
      {"a text", {"TXT_7.mlx"}, "Stampa teksta je prekinuta zaustavljanjem linka"},
      {"two receipts", {"ABC_7.mlx", "ABC_8.mlx"}, "Racun nije stampan: vise nedovrsenih racuna"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkRig rig;
    rig.Start();
    std::vector<std::string> claims;
    for (const char* request : c.claims) {
      rig.DropReceipt(Claimed(request), {kBread, EndLine()});
      claims.push_back(Claimed(request));
    }
    rig.Stop();

    rig.BlockAnswers(true);
    rig.Start();
    rig.RecoverAtStart();
    rig.Stop();
    rig.BlockAnswers(false);
    auto left = InboundEntries(rig);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, claims) << "a claim went without its answer";

    rig.Start();
    rig.RecoverAtStart();
    rig.RunPass();
    for (const char* request : c.claims) {
      const std::string answer = AnswerName(request, false);
      EXPECT_TRUE(rig.Answer(answer).value_or("").starts_with(c.answerStart)) << answer;
    }
    EXPECT_EQ(rig.AnswerNames().size(), c.claims.size());
    EXPECT_TRUE(InboundEntries(rig).empty());
    EXPECT_TRUE(rig.Printer().Printed("fiscal_receipt").empty());
  }
}

// ABC_2 was finished when the folder was listed; while ABC_1 prints, its
// producer opens it again and rewrites it. The claim finds the writer, puts
// the file back, and a later pass prints it whole.
TEST(RequestAnsweredOnceTest, AFileRewrittenAfterTheScanWaitsAndIsPrintedWhole) {
  LinkRig rig;
  rig.Start();
  rig.DropReceipt("ABC_1.mlx", {kBread, EndLine()});
  rig.DropReceipt("ABC_2.mlx", {kMilk, EndLine()});
  const std::string second = rig.InboundDir() + "/ABC_2.mlx";
  const std::string bytes = ReadFile(second);
  int writer = -1;
  rig.Line().BeforeCommand(48, 1, [&] {
    writer = ::open(second.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
  });
  rig.RunPass();
  ASSERT_GE(writer, 0) << "the first receipt never opened";
  EXPECT_EQ(rig.Answer("ABC_1.ok"), "45.00");
  EXPECT_FALSE(rig.Answer("ABC_2.err").has_value()) << *rig.Answer("ABC_2.err");
  EXPECT_TRUE(std::filesystem::exists(second)) << "the file being rewritten was taken";

  ASSERT_EQ(::write(writer, bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2),
            static_cast<ssize_t>(bytes.size() - bytes.size() / 2));
  ::close(writer);
  rig.RunPass();
  EXPECT_EQ(rig.Answer("ABC_2.ok"), "120.50");
  ExpectEachReceiptOnce(rig, {{"ABC_1.mlx", {"Hleb"}}, {"ABC_2.mlx", {"Mleko"}}});
}

}  // namespace
}  // namespace kalvento::testing
