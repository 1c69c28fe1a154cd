/*
 * Checks the text, time and file helpers against fixed inputs and real files. The text tests
 * compare results directly, while the file tests work in a throw-away installation, so paths are
 * real and vanish with the test. Steps within a file test build on each other: one step's leftover
 * file is the next one's starting point.
 */
#include "P00_util.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "MemIniFile.h"
#include "TempInstall.h"

namespace kalvento {
namespace {

using testing::TempInstall;

// Short fields are filled with zeros: 42 milliseconds become 042, and 0 becomes 000.
TEST(TransactionStamp, EndsInThreeDigitMillisecondsAfterAColon) {
  const struct {
    LocalTime at;
    const char* expected;
  } cases[] = {
      {{2009, 3, 14, 8, 5, 9, 42}, "2009-03-14 08:05:09:042"},
      {{2009, 12, 31, 23, 59, 59, 999}, "2009-12-31 23:59:59:999"},
      {{2010, 1, 1, 0, 0, 0, 0}, "2010-01-01 00:00:00:000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TransactionStamp(FixedClock(c.at)), c.expected);
}

TEST(TextUtilities, CollapseSpacesAndStripQuotes) {
  // A run at either end shrinks to one blank and is not trimmed away.
  EXPECT_EQ(CollapseSpaces("  Hleb   beli  500g "), " Hleb beli 500g ");
  EXPECT_EQ(CollapseSpaces("bez"), "bez");
  EXPECT_EQ(CollapseSpaces(""), "");
  EXPECT_EQ(CollapseSpaces("a\t\tb"), "a\t\tb");  // only blanks are runs
  EXPECT_EQ(StripQuotes("\"Sok\" 'Jabuka' `0.2`"), "Sok Jabuka 0.2");
  EXPECT_EQ(StripQuotes("'\"`"), "");
}

TEST(FileUtilities, MoveByCopyReplacesTheDestinationAndDeletesTheSource) {
  TempInstall install;
  const std::string source = install.Path("a.txt");
  const std::string destination = install.Path("Arhiva/a.txt");
  TempInstall::WriteFile(source, "novo");
  // The old content is longer than the new, so a copy that failed to truncate would leave a
  // visible tail.
  TempInstall::WriteFile(destination, "staro, duze od novog");
  EXPECT_TRUE(MoveFileByCopy(source, destination));
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_EQ(TempInstall::ReadFile(destination), "novo");

  // A copy that fails leaves the source where it was.
  TempInstall::WriteFile(source, "jos jednom");
  // The missing folders are not created, which is what makes this copy fail.
  EXPECT_FALSE(MoveFileByCopy(source, install.Path("nema/takvog/foldera/a.txt")));
  EXPECT_TRUE(std::filesystem::exists(source));

  EXPECT_TRUE(CopyFileOver(source, destination));
  EXPECT_EQ(TempInstall::ReadFile(destination), "jos jednom");
  EXPECT_TRUE(DeleteFileNamed(source));
  EXPECT_FALSE(DeleteFileNamed(source));
  EXPECT_FALSE(DeleteFileNamed(install.Path("Arhiva")));  // a folder is no file
  // The source was deleted above, so there is nothing left to copy.
  EXPECT_FALSE(CopyFileOver(source, destination));
}

TEST(FileUtilities, WriteVersionsKeepsTheFilesOtherKeys) {
  TempInstall install;
  const std::string applDir = install.Path("Appl");
  TempInstall::WriteFile(applDir + "/Version.ini", "[Versions]\nSTORE_PRG=3.1\nLINK_PRG=7.0\n");
  ASSERT_TRUE(WriteVersions(applDir, "LINK", "7.4.50", "300"));
  // LINK_PRG is replaced where it stood and LINK_FDB is added at the end, while STORE_PRG passes
  // through unchanged.
  EXPECT_EQ(TempInstall::ReadFile(applDir + "/Version.ini"),
            "[Versions]\nSTORE_PRG=3.1\nLINK_PRG=7.4.50\nLINK_FDB=300\n");
}

}  // namespace
}  // namespace kalvento
