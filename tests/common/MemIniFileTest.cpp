/*
 * Checks MemIniFile first on text in memory, then on real files in a temporary folder. The file
 * tests follow one path: build the object from a path, change it with WriteString, store it with
 * WriteBack, then read the disk again. They guard what users of such files would notice: the order
 * and spelling of existing lines, and the encoding.
 */
#include "MemIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvento {
namespace {

TEST(MemIniFile, FindsSectionsAndKeysWithoutRegardToCase) {
  // The spaces around the equals sign are not part of key or value, and 003 keeps its zeros
  // because values are text.
  const auto ini = MemIniFile::FromText("[Osnovno]\nTerminalNo = 003\n[portovi]\nFP=com3\n");
  EXPECT_EQ(ini.ReadString("OSNOVNO", "terminalno"), "003");
  EXPECT_EQ(ini.ReadString("Portovi", "FP"), "com3");
  // The default serves both a missing key and a missing section.
  EXPECT_EQ(ini.ReadString("Portovi", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Missing", "FP", "x"), "x");
}

TEST(MemIniFile, ExistingKeysKeepPlaceAndCaseNewKeysAppendInOrder) {
  auto ini = MemIniFile::FromText("; comment\n[Osnovno]\nlanguage=eng\nTerminalNo=001\n\n[Other]\nA=1\n");
  ini.WriteString("OSNOVNO", "LANGUAGE", "SRB");
  ini.WriteString("Osnovno", "DbPath", "/x.fdb");
  ini.WriteString("Osnovno", "Internal", "123456");
  ini.WriteString("Tesorina", "ExportCC", "N");
  // New keys go straight after the last key of their section, before the blank line that parts it
  // from the next one. A new section goes to the end with a blank line before it.
  EXPECT_EQ(ini.ToText(),
            "; comment\n[Osnovno]\nlanguage=SRB\nTerminalNo=001\nDbPath=/x.fdb\nInternal=123456\n\n"
            "[Other]\nA=1\n\n[Tesorina]\nExportCC=N\n");
  EXPECT_EQ(ini.Keys("osnovno"), (std::vector<std::string>{"language", "TerminalNo", "DbPath", "Internal"}));
}

TEST(MemIniFile, WritesTheWholeFileBackAndReadsItAgain) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("memini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "LINK.INI").string();
  {
    MemIniFile ini(path);  // missing file: empty copy
    EXPECT_FALSE(ini.HasSection("Osnovno"));
    ini.WriteString("Osnovno", "TerminalNo", "000");
    ASSERT_TRUE(ini.WriteBack());
  }
  // A second object shows that the value came from the disk and not from the first one's memory.
  MemIniFile again(path);
  EXPECT_EQ(again.ReadString("Osnovno", "TerminalNo"), "000");
  // A default-made directory iterator is the end, so the distance is the number of entries:
  // LINK.INI alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left";
  std::filesystem::remove_all(dir);
}

TEST(MemIniFile, AFileThatIsNotUtf8IsReadInTheAnsiCodePageAndWrittenBackInTheFormItWasRead) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string codePage;  // given by the machine settings
    std::string title;     // [Titles] Title2 as read (UTF-8)
    // Empty when the bytes were taken as they are: UTF-8, plain ASCII, or an unknown code page.
    std::string readIn;    // the code page it was read in
    std::string written;   // the file after a key was added
  };
  // In CP1250, C8 is Č, E8 is č and 9A is š. The literals are split after such bytes because a
  // following letter like "a" would be read as another hex digit. The first case also shows CRLF
  // line ends written back as LF.
  const Case cases[] = {
      {"from a Windows till",
       "[Titles]\r\nTitle2=Kasa \xC8"
       "a\xE8"
       "ak\r\n",
       "CP1250", "Kasa Čačak", "CP1250",
       "[Titles]\nTitle2=Kasa \xC8"
       "a\xE8"
       "ak\nTitle3=Skladi\x9A"
       "te\n"},
      {"UTF-8 stays UTF-8", "[Titles]\nTitle2=Kasa Čačak\n", "CP1250", "Kasa Čačak", "",
       "[Titles]\nTitle2=Kasa Čačak\nTitle3=Skladište\n"},
      {"UTF-8 with a byte-order mark keeps it, and its first section", "\xEF\xBB\xBF[Titles]\nTitle2=Kasa Čačak\n",
       "CP1250", "Kasa Čačak", "", "\xEF\xBB\xBF[Titles]\nTitle2=Kasa Čačak\nTitle3=Skladište\n"},
      {"plain ASCII", "[Titles]\nTitle2=Kasa\n", "CP1250", "Kasa", "", "[Titles]\nTitle2=Kasa\nTitle3=Skladište\n"},
      {"a code page this machine does not know: the bytes as they are", "[Titles]\nTitle2=Kasa \xC8\n", "CP9999",
       "Kasa \xC8", "", "[Titles]\nTitle2=Kasa \xC8\nTitle3=Skladište\n"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("memini-cp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "STARTER.INI").string();
  for (const Case& c : cases) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the next line reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    MemIniFile ini(path, MemIniFile::Links::Refused, c.codePage);
    EXPECT_EQ(ini.ReadString("Titles", "Title2"), c.title) << c.name;
    EXPECT_EQ(ini.CodePage(), c.readIn) << c.name;
    ini.WriteString("Titles", "Title3", "Skladište");
    ASSERT_TRUE(ini.WriteBack()) << c.name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), c.written) << c.name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalvento
