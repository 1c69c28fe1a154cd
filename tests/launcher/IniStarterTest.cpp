/*
 * Runs an IniStarter against a throw-away installation and compares both its answers and the
 * STARTER.INI it leaves on disk. Construction reads the file, adds the missing keys with their
 * defaults and writes the result back, so a test that needs a certain file must put it there
 * first. Titles and program names are then answered from memory, while RunDir() looks at the
 * machine settings at each call. Every test gets an installation of its own from the fixture.
 */
#include "P00_inistarter.h"

#include <gtest/gtest.h>

#include "MemIniFile.h"
#include "TempInstall.h"

namespace kalvento {
namespace {

using testing::TempInstall;

class IniStarterTest : public ::testing::Test {
 protected:
  std::string IniPath() const { return install_.Path("Appl/STARTER.INI"); }

  TempInstall install_;
};

TEST_F(IniStarterTest, FirstStartWritesTheWholeFileWithTheDefaultsInOrder) {
  const IniStarter ini(install_.Machine());
  EXPECT_EQ(ini.GetIniFileName(), IniPath());
  EXPECT_EQ(TempInstall::ReadFile(IniPath()),
            "[Osnovno]\n"
            "TerminalNo=000\n"
            "\n"
            "[Titles]\n"
            "Title1=Startuj LINK\n"
            "Title2=Startuj KASU\n"
            "Title3=Startuj STORE\n"
            "Title4=\n"
            "Title5=\n"
            "Title6=\n"
            "Title7=\n"
            "Title8=\n"
            "Title9=\n"
            "\n"
            "[Programs]\n"
            "Program1=Brovinta\n"
            "Program2=Tesorina\n"
            "Program3=Skladorix\n"
            "Program4=\n"
            "Program5=\n"
            "Program6=\n"
            "Program7=\n"
            "Program8=\n"
            "Program9=\n");
  EXPECT_EQ(ini.ProgramTitle(1), "Startuj LINK");
  EXPECT_EQ(ini.ProgramFile(3), "Skladorix");
  EXPECT_EQ(ini.ProgramFile(4), "");
  EXPECT_EQ(ini.GetToFPDir(), "");
  EXPECT_EQ(ini.GetFromFPDir(), "");
}

TEST_F(IniStarterTest, HandEditedValuesStayAndMissingKeysAreAddedAfterThem) {
  // As a technician leaves it: another letter case, a comment, a key of his
  // own, Windows line ends and program names of the Windows till.
  TempInstall::WriteFile(IniPath(),
                         "; kasa 2\r\n"
                         "[titles]\r\n"
                         "title2=Kasa - prodaja\r\n"
                         "Napomena=ostaje\r\n"
                         "[Programs]\r\n"
                         "Program1=Brovinta.exe\r\n"
                         "Program4=Brovinta_MENU\r\n");
  // The second start reads the file the first one completed, so the added defaults must leave the
  // edits alone once more.
  for (int start = 1; start <= 2; ++start) {
    const IniStarter ini(install_.Machine());
    EXPECT_EQ(ini.ProgramTitle(2), "Kasa - prodaja") << "start " << start;
    EXPECT_EQ(ini.ProgramTitle(1), "Startuj LINK") << "start " << start;
    EXPECT_EQ(ini.ProgramFile(1), "Brovinta.exe") << "start " << start;
    EXPECT_EQ(ini.ProgramFile(4), "Brovinta_MENU") << "start " << start;
    EXPECT_EQ(ini.ProgramFile(2), "Tesorina") << "start " << start;
  }
  const MemIniFile written(IniPath());
  // title2 counts as Title2 in spite of its case, so no second one is added. The eight others go
  // after the technician's own Napomena, which makes ten keys.
  EXPECT_EQ(written.Keys("Titles"), (std::vector<std::string>{"title2", "Napomena", "Title1", "Title3", "Title4",
                                                              "Title5", "Title6", "Title7", "Title8", "Title9"}));
  EXPECT_EQ(written.Keys("Programs").size(), 9U);
  EXPECT_EQ(written.ReadString("Titles", "Napomena"), "ostaje");
  EXPECT_EQ(written.ReadString("Osnovno", "TerminalNo"), "000");
  // rfind() with position 0 matches at the very start or not at all. The old lines come first,
  // with the Windows line ends turned into plain ones.
  EXPECT_EQ(TempInstall::ReadFile(IniPath()).rfind("; kasa 2\n[titles]\ntitle2=Kasa - prodaja\n", 0), 0U);
}

TEST_F(IniStarterTest, FileIsReadOnceAtStart) {
  const IniStarter ini(install_.Machine());
  TempInstall::WriteFile(IniPath(), "[Titles]\nTitle1=Nesto drugo\n");
  EXPECT_EQ(ini.ProgramTitle(1), "Startuj LINK");
  EXPECT_EQ(TempInstall::ReadFile(IniPath()), "[Titles]\nTitle1=Nesto drugo\n");
}

TEST_F(IniStarterTest, ButtonNumbersOutsideOneToNineHaveNothing) {
  // Title0, Title10 and Program0 really are in the file, so for these three the empty answer comes
  // from the limit of the button numbers, not from a missing key.
  TempInstall::WriteFile(IniPath(), "[Titles]\nTitle0=nula\nTitle10=deset\n[Programs]\nProgram0=Brovinta\n");
  const IniStarter ini(install_.Machine());
  for (const int n : {-1, 0, 10}) {
    EXPECT_EQ(ini.ProgramTitle(n), "") << n;
    EXPECT_EQ(ini.ProgramFile(n), "") << n;
  }
}

TEST_F(IniStarterTest, RunFolderFollowsTheMachineSettingsAtEveryCall) {
  const IniStarter ini(install_.Machine());
  EXPECT_EQ(ini.RunDir(), install_.Root() + "/Run");
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=/srv/kasa\n");
  EXPECT_EQ(ini.RunDir(), "/srv/kasa/Run");
  // Without a Local_Install_Dir the root is empty, and just /Run is left.
  install_.SetMachine("");
  EXPECT_EQ(ini.RunDir(), "/Run");
}

}  // namespace
}  // namespace kalvento
