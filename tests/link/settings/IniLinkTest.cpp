/*
 * Checks how the link's settings file is filled in, corrected and read. Constructing an IniLink
 * does the work: it reads the file, adds missing keys, normalises stored values and writes the
 * result back. A test that needs stored values must therefore write them before it constructs the
 * object, and can then compare the getters with the file on disk. The exchange folders follow
 * another path: they are worked out from the machine settings at each request, so those tests
 * change the settings under a living object.
 */
#include "P00_inilink.h"

#include <gtest/gtest.h>

#include "MemIniFile.h"
#include "TempInstall.h"

namespace kalvento {
namespace {

using testing::TempInstall;

class IniLinkTest : public ::testing::Test {
 protected:
  std::string IniPath() const { return install_.Path("Appl/LINK.INI"); }

  TempInstall install_;
};

// There is no settings file before the constructor runs. The comparison is byte for byte, so a new
// default, another order or a changed blank line between sections has to be carried over here.
TEST_F(IniLinkTest, SettingsFileWrittenFromNothingHoldsEveryDefaultInOrder) {
  const IniLink ini(install_.Machine());
  EXPECT_EQ(ini.GetIniFileName(), IniPath());
  const std::string expected =
      "[Osnovno]\n"
      "TerminalNo=000\n"
      "DbPath=" +
      install_.Root() +
      "/DataBase/Brovinta.fdb\n"
      "Internal=418250\n"
      "ExportFormat=TXT\n"
      "ExportType=STD\n"
      "Language=SRB\n"
      "UvekPunNaziv=N\n"
      "ExportLongName=N\n"
      "TimeAlert=30\n"
      "\n"
      "[Portovi]\n"
      "FP=COM1\n"
      "\n"
      "[Tesorina]\n"
      "SaljiAnalitikeUvek=N\n"
      "SaljiRacunUvek=N\n"
      "ExtraABCR=N,N,N,N\n"
      "ExportCC=N\n";
  EXPECT_EQ(TempInstall::ReadFile(IniPath()), expected);
  EXPECT_EQ(ini.TimeAlert(), 30);
  EXPECT_FALSE(ini.SaljiRacunUvek());
}

// What a stored value becomes once the link has started.
TEST_F(IniLinkTest, NormalisesStoredValues) {
  // Internal must be exactly six digits, TimeAlert a whole number from 5 to 90, and a value
  // outside its rule falls back to the default. Flags are cut down to D or N by their first letter
  // in either case, so "da" becomes D and "Ne" becomes N.
  const struct {
    const char* section;
    const char* key;
    const char* stored;
    const char* expected;
  } cases[] = {
      {"Osnovno", "Internal", "12345", "418250"},   // five characters
      {"Osnovno", "Internal", "12a456", "418250"},  // a letter among six
      {"Osnovno", "Internal", "1234567", "418250"},
      {"Osnovno", "Internal", "012345", "012345"},  // a leading zero stays
      {"Osnovno", "ExportFormat", "csv", "csv"},    // accepted, case kept
      {"Osnovno", "ExportFormat", "Dbf", "Dbf"},
      {"Osnovno", "ExportFormat", "PDF", "TXT"},
      {"Osnovno", "ExportFormat", "", "TXT"},
      {"Osnovno", "ExportType", "mrs", "mrs"},
      {"Osnovno", "ExportType", "MRX", "STD"},
      {"Osnovno", "Language", "eng", "eng"},
      {"Osnovno", "Language", "DE", "SRB"},
      {"Osnovno", "TimeAlert", "4", "30"},
      {"Osnovno", "TimeAlert", "5", "5"},
      {"Osnovno", "TimeAlert", "90", "90"},
      {"Osnovno", "TimeAlert", "91", "30"},
      {"Osnovno", "TimeAlert", "pola sata", "30"},
      {"Osnovno", "TimeAlert", "045", "45"},  // rewritten as a number
      {"Osnovno", "UvekPunNaziv", "da", "D"},
      {"Osnovno", "ExportLongName", "x", "N"},
      {"Osnovno", "ExportLongName", "", "N"},
      {"Tesorina", "SaljiAnalitikeUvek", "d", "D"},
      {"Tesorina", "SaljiRacunUvek", "Ne", "N"},
      {"Tesorina", "ExportCC", "DA", "D"},
      {"Tesorina", "ExtraABCR", "D,N,D,x", "D,N,D,x"},  // not normalised
      {"Portovi", "FP", "com3", "com3"},
      {"Portovi", "FP", "LPT1", "LPT1"},
      {"Osnovno", "TerminalNo", "017", "017"},
  };
  // Each row starts from a file that holds only its own key. The value is checked in memory and
  // again through a fresh read of the file, because the corrected value must also have been
  // written back.
  for (const auto& c : cases) {
    TempInstall::WriteFile(IniPath(), std::string("[") + c.section + "]\n" + c.key + "=" + c.stored + "\n");
    const IniLink ini(install_.Machine());
    const std::string context = std::string(c.key) + "=" + c.stored;
    EXPECT_EQ(ini.ReadIniValue(c.section, c.key), c.expected) << context;
    EXPECT_EQ(MemIniFile(IniPath()).ReadString(c.section, c.key), c.expected) << context << " (on disk)";
  }
}

// "da" reads as yes, "x" as no, and SaljiAnalitikeUvek, absent from the file, takes its default N.
TEST_F(IniLinkTest, FlagsReadAsYesOnlyWhenTheyBeginWithD) {
  TempInstall::WriteFile(IniPath(), "[Osnovno]\nUvekPunNaziv=da\n[Tesorina]\nSaljiRacunUvek=x\nExportCC=D\n");
  const IniLink ini(install_.Machine());
  EXPECT_TRUE(ini.UvekPunNaziv());
  EXPECT_FALSE(ini.SaljiRacunUvek());
  EXPECT_TRUE(ini.ExportCC());
  EXPECT_FALSE(ini.SaljiAnalitikeUvek());
}

// Sections and keys are matched without regard to case, so "exportcc" is found and corrected in
// place and no second ExportCC is added. Missing keys go behind those already in the section, in
// the order of the defaults. The unknown key Posebno and the comment line survive the rewrite.
TEST_F(IniLinkTest, ExistingKeysKeepTheirPlaceCaseAndNeighbours) {
  TempInstall::WriteFile(IniPath(),
                         "; till 3\n"
                         "[tesorina]\n"
                         "exportcc=da\n"
                         "Posebno=ostaje\n"
                         "[OSNOVNO]\n"
                         "dbpath=/srv/db/Brovinta.fdb\n");
  const IniLink ini(install_.Machine());
  const MemIniFile written(IniPath());
  EXPECT_EQ(written.Keys("Tesorina"),
            (std::vector<std::string>{"exportcc", "Posebno", "SaljiAnalitikeUvek", "SaljiRacunUvek", "ExtraABCR"}));
  EXPECT_EQ(written.ReadString("Tesorina", "ExportCC"), "D");
  EXPECT_EQ(written.ReadString("Tesorina", "Posebno"), "ostaje");
  EXPECT_EQ(written.Keys("Osnovno").front(), "dbpath");
  EXPECT_EQ(ini.DbPath(), "/srv/db/Brovinta.fdb");
  const std::string text = TempInstall::ReadFile(IniPath());
  EXPECT_EQ(text.rfind("; till 3\n[tesorina]\n", 0), 0U) << text;
}

// One object is asked throughout while the machine settings change beneath it, so a folder
// remembered from the start would fail here.
TEST_F(IniLinkTest, ExchangeFoldersFollowTheRemoteRootAtEveryRequest) {
  const IniLink ini(install_.Machine());
  EXPECT_EQ(ini.GetToFPDir(), install_.Root() + "/Exch/Lnk/To_FP");
  EXPECT_EQ(ini.GetFromFPDir(), install_.Root() + "/Exch/Lnk/From_FP");

  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() + "\nRemote_Exch_Lnk=/mnt/X\n");
  EXPECT_EQ(ini.GetToFPDir(), "/mnt/X/To_FP");
  EXPECT_EQ(ini.GetFromFPDir(), "/mnt/X/From_FP");

  // Taken as it stands: nothing is added to or removed from the value.
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() + "\nRemote_Exch_Lnk=/mnt/X/\n");
  EXPECT_EQ(ini.GetToFPDir(), "/mnt/X//To_FP");

  // An empty value counts as not set and brings back the folder below the install root, instead of
  // giving "/From_FP".
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() + "\nRemote_Exch_Lnk=\n");
  EXPECT_EQ(ini.GetFromFPDir(), install_.Root() + "/Exch/Lnk/From_FP");
  EXPECT_EQ(ini.LogsDir(), install_.Root() + "/Logs");
  EXPECT_EQ(ini.OtherDir(), install_.Root() + "/Other");
}

// The file is replaced after the start. The getter keeps the default it took then, and reading it
// does not write over the new text.
TEST_F(IniLinkTest, SettingsAreReadOnceAndWrittenOnlyAtStart) {
  const IniLink ini(install_.Machine());
  TempInstall::WriteFile(IniPath(), "[Osnovno]\nLanguage=ENG\n");
  EXPECT_EQ(ini.Language(), "SRB");
  EXPECT_EQ(TempInstall::ReadFile(IniPath()), "[Osnovno]\nLanguage=ENG\n");
}

// The -1 passed in is the fallback, so a row expecting -1 is a refused text. Leading zeros stay
// decimal, and a leading blank is refused, which strtol would skip. 2147483648 is one past the
// largest int; the smallest int is accepted, and is written as a subtraction because its digits
// without the sign do not fit an int.
TEST(TextToInt, AcceptsOnlyWholeDecimalNumbers) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"30", 30},         {"+7", 7},
               {"-12", -12},       {"007", 7},
               {"", -1},           {"1.5", -1},
               {" 3", -1},         {"3x", -1},
               {"+", -1},          {"2147483647", 2147483647},
               {"2147483648", -1}, {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(TextToIntDef(c.text, -1), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kalvento
