// Settings files lie in Appl, which the whole group may write: a member who
// plants links under a settings file's name, or under the names its writer
// once used for its temporary file, must not get the launcher (run by the
// operator) or the link (run by its service account) to write, or read,
// anything but the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "P00_inilink.h"
#include "P00_inistarter.h"
#include "P00_util.h"
#include "ShopFixture.h"

namespace kalvento::security_test {
namespace {

class SettingsFilesTest : public ShopFixture {};

TEST_F(SettingsFilesTest, NoWriterOfASettingsFileWritesOrReadsThroughALinkPlantedByAMember) {
  const ShopTree& shop = *shop_;
  const struct {
    const char* what;
    const char* file;
    const Account& account;
    std::function<void()> write;
  } kWriters[] = {
      {"the launcher", "STARTER.INI", accounts_->Operator(), [&] { const IniStarter starter(shop.Machine()); }},
      {"the link", "LINK.INI", accounts_->Service(), [&] { const IniLink link(shop.Machine()); }},
      {"the link's versions", "Version.ini", accounts_->Service(),
       [&] {
         if (!WriteVersions(shop.Path("Appl"), "LINK", "7.4.50", "300")) throw std::runtime_error("not written");
       }},
  };
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const std::string file = "Appl/" + std::string(writer.file);
    // The settings file itself names the operator's shell start-up file
    // (whose text would be read in, and come out readable by the group) ...
    shop.Plant(file, shop.OperatorFile(".bashrc"));
    const int status = GroupMembers::RunAs(
        writer.account,
        [&] {
          writer.write();
          return 0;
        },
        002,
        // ... and so does every temporary name the writer could pick from
        // its process id.
        [&](pid_t writerPid) {
          shop.Plant(file + ".tmp" + std::to_string(writerPid), shop.OperatorFile(".bashrc"));
          shop.Plant(file + ".tmp", shop.OperatorFile(".profile"));
        });
    EXPECT_EQ(status, 0);
    shop.ExpectVictimsUntouched();
    struct stat info {};
    ASSERT_EQ(::lstat(shop.Path(file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link under the name is replaced by the settings file";
    EXPECT_EQ(info.st_mode & 07, 0u) << "nobody outside the group reads the settings";
    EXPECT_EQ(ReadWhole(shop.Path(file)).find("operator"), std::string::npos) << ReadWhole(shop.Path(file));
  }
}

TEST_F(SettingsFilesTest, ARewrittenSettingsFileKeepsItsModeAndGroupAndAFifoDoesNotHoldTheWriterUp) {
  const ShopTree& shop = *shop_;
  const std::string starter = shop.Path("Appl/STARTER.INI");
  std::ofstream(starter) << "[Titles]\nTitle2=Moja kasa\n";
  ::chown(starter.c_str(), accounts_->Member().uid, accounts_->Group());
  ::chmod(starter.c_str(), 0640);
  EXPECT_EQ(GroupMembers::RunAs(
                accounts_->Operator(), [&] { return IniStarter(shop.Machine()).ProgramFile(1).empty(); }, 077),
            0);
  struct stat info {};
  ASSERT_EQ(::lstat(starter.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_gid, accounts_->Group());
  EXPECT_NE(ReadWhole(starter).find("Title2=Moja kasa"), std::string::npos);

  // A mode that would lock the writer out of its own file is not kept.
  ::chmod(starter.c_str(), 0);
  EXPECT_EQ(
      GroupMembers::RunAs(accounts_->Operator(), [&] { return IniStarter(shop.Machine()).ProgramFile(1).empty(); }), 0);
  ASSERT_EQ(::lstat(starter.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  shop.PlantFifo("Appl/LINK.INI");
  EXPECT_EQ(GroupMembers::RunAs(accounts_->Service(), [&] { return IniLink(shop.Machine()).GetToFPDir().empty(); }), 0);
  ASSERT_EQ(::lstat(shop.Path("Appl/LINK.INI").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
}  // namespace kalvento::security_test
