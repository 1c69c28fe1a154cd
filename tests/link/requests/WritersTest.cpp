// Every file the link writes into the shared folders, with a symbolic link
// already standing under its name (and under the names its temporary file
// could have): the link writes a file of its own and the file the symbolic
// link points to stays untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "RequestsFixture.h"

namespace kalvento::testing {
namespace {

class WritersTest : public RequestsFixture {};

TEST_F(WritersTest, ALinkPlacedUnderTheNameIsReplacedNeverFollowed) {
  struct Case {
    const char* name;
    std::string folder;                // where the writer writes
    std::vector<std::string> targets;  // the names it writes (links planted under each)
    std::function<void()> write;
  };
  Article(2, "Hleb");
  const auto exportArticles = [this](const char* format) {
    return [this, format] {
      Link().Ini().WriteIniValue("Osnovno", "ExportFormat", format);
      Handlers().RunCommand("130", "");
    };
  };
  const Case cases[] = {
      {"packet beside a converted file",
       InboundDir(),
       {"ABC_1.mlx"},
       [this] {
         std::ofstream(Inbound("ABC_1.csv")) << "1001,0,Hleb,45.00,1\r\nKRAJBONA,,,,\r\n";
         TFormConvert().ConvertToMlx(Inbound("ABC_1.csv"));
       }},
      {"export as XML", AnswerDir(), {"Artikli.xml"}, exportArticles("XML")},
      {"export as CSV", AnswerDir(), {"Artikli.xml", "Artikli.csv"}, exportArticles("CSV")},
      {"export as TXT", AnswerDir(), {"Artikli.xml", "Artikli.txt"}, exportArticles("TXT")},
      {"export as DBF", AnswerDir(), {"Artikli.xml", "Artikli.dbf"}, exportArticles("DBF")},
      {"paper marker", AnswerDir(), {"NoPaper.err"}, [this] { Link().Important().PaperOut(); }},
  };
  const std::string victim = Folder() / "victim.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(victim, std::ios::trunc) << "not yours";
    for (const std::string& target : c.targets) {
      // The name itself and the names a writer's temporary file could have.
      for (const std::string& name : {target, "." + target + ".tmp", target + ".tmp" + std::to_string(::getpid())}) {
        std::filesystem::remove(c.folder + "/" + name);
        std::filesystem::create_symlink(victim, c.folder + "/" + name);
      }
    }
    ASSERT_NO_THROW(c.write());
    EXPECT_EQ(Read(victim), "not yours");
    const std::string written = c.folder + "/" + c.targets.back();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(written)));
    EXPECT_FALSE(Read(written).empty());
  }
}

}  // namespace
}  // namespace kalvento::testing
