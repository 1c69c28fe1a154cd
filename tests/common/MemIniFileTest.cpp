/*
 * Checks an INI store held in memory: lookups that ignore case, edits that leave the rest of the
 * text as it was, and a round trip through disk. The first two tests parse a string and touch no
 * file. The last writes through one object and reads through a second, so the value can only have
 * come from the file.
 */
#include "MemIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvento {
namespace {

TEST(MemIniFile, FindsSectionsAndKeysWithoutRegardToCase) {
  const auto ini = MemIniFile::FromText("[Osnovno]\nTerminalNo = 003\n[portovi]\nFP=com3\n");
  EXPECT_EQ(ini.ReadString("OSNOVNO", "terminalno"), "003");
  EXPECT_EQ(ini.ReadString("Portovi", "FP"), "com3");
  EXPECT_EQ(ini.ReadString("Portovi", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Missing", "FP", "x"), "x");
}

TEST(MemIniFile, ExistingKeysKeepPlaceAndCaseNewKeysAppendInOrder) {
  auto ini = MemIniFile::FromText("; comment\n[Osnovno]\nlanguage=eng\nTerminalNo=001\n\n[Other]\nA=1\n");
  ini.WriteString("OSNOVNO", "LANGUAGE", "SRB");
  ini.WriteString("Osnovno", "DbPath", "/x.fdb");
  ini.WriteString("Osnovno", "Internal", "123456");
  ini.WriteString("Tesorina", "ExportCC", "N");
  // New keys land after TerminalNo but before the blank line that ends the section; an unknown
  // section goes last, behind a blank line of its own.
  EXPECT_EQ(ini.ToText(),
            "; comment\n[Osnovno]\nlanguage=SRB\nTerminalNo=001\nDbPath=/x.fdb\nInternal=123456\n\n"
            "[Other]\nA=1\n\n[Tesorina]\nExportCC=N\n");
  EXPECT_EQ(ini.Keys("osnovno"), (std::vector<std::string>{"language", "TerminalNo", "DbPath", "Internal"}));
}

TEST(MemIniFile, WritesTheWholeFileBackAndReadsItAgain) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("memini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "LINK.INI").string();
  {
    MemIniFile ini(path);  // missing file: empty copy
    EXPECT_FALSE(ini.HasSection("Osnovno"));
    ini.WriteString("Osnovno", "TerminalNo", "000");
    ASSERT_TRUE(ini.WriteBack());
  }
  MemIniFile again(path);
  EXPECT_EQ(again.ReadString("Osnovno", "TerminalNo"), "000");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalvento
