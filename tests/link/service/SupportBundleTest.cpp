// The pieces of the support bundle that decide what may go into it: the
// masking of secrets in settings files, and reading below a folder where the
// shop's group may have planted links or a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "DatabaseFixture.h"
#include "NoFollowFiles.h"
#include "SupportBundle.h"

namespace kalvento {
namespace {

// A key is caught by a part of its name, whatever stands around it, as in OperatorPassword or
// FTP_PWD. The mask replaces everything after the equals sign, a trailing comment included, while
// a blank before the sign stays. A value of blanks only becomes "(empty)", so a reader can tell a
// missing secret from a hidden one. Commented lines and lines without an equals sign pass
// unchanged.
TEST(MaskSecretsTest, MasksTheValueOfEveryKeyThatNamesASecretAndNothingElse) {
  EXPECT_EQ(MaskSecrets("[Database]\r\nUser=SYSDBA\nPassword=Tajna 77 ; with a comment\n"
                        "[Printer]\nOperatorPassword = 4719\n;Password=commented out\n"
                        "[Prenos]\nFTP_PWD=x\nApiToken=abc\nclient_secret=s\nSifraKasira=1\nLozinka=2\n"
                        "Credentials=c\nEmptyPassword=   \nPasswordless\nDbPath=/opt/kalvento/DataBase/Brovinta.fdb\n"),
            "[Database]\r\nUser=SYSDBA\nPassword=****\n"
            "[Printer]\nOperatorPassword =****\n;Password=commented out\n"
            "[Prenos]\nFTP_PWD=****\nApiToken=****\nclient_secret=****\nSifraKasira=****\nLozinka=****\n"
            "Credentials=****\nEmptyPassword=(empty)\nPasswordless\nDbPath=/opt/kalvento/DataBase/Brovinta.fdb\n");
}

// The base folder lies inside the temporary folder and the private file beside it, so that a link
// or a ".." can reach the file from below the base.
class NoFollowFilesTest : public ::testing::Test {
 protected:
  NoFollowFilesTest() {
    std::filesystem::create_directories(base_ + "/Logs");
    std::ofstream(outside_) << "PRIVATE\n";
  }
  // Turns a thrown system_error into its error number, and gives 0 when nothing was thrown. An
  // exception of another type passes through and fails the test.
  int ErrorOf(const std::function<void()>& read) {
    try {
      read();
    } catch (const std::system_error& failure) {
      return failure.code().value();
    }
    return 0;
  }

  // Must stay declared before the two paths: members are initialised in this order, and both paths
  // are built from it.
  testing::TempFolder folder_;
  const std::string base_ = folder_.Path() + "/inst";
  const std::string outside_ = folder_.Path() + "/private.txt";
};

TEST_F(NoFollowFilesTest, ALinkAnywhereBelowTheBaseOrAFifoIsRefusedWithoutBeingRead) {
  // One link is the file itself, the other a folder on the way to it. They are refused with
  // different errors, ELOOP and ENOTDIR.
  std::filesystem::create_symlink(outside_, base_ + "/Logs/LINK_log.txt");
  std::filesystem::create_directory_symlink(folder_.Path(), base_ + "/Appl");
  // A plain blocking open of a FIFO that has no writer would wait forever, so a reader that did
  // not guard against it would hang here.
  ASSERT_EQ(::mkfifo((base_ + "/Logs/FP550_log.txt").c_str(), 0600), 0);
  struct Case {
    const char* relative;
    int error;
  };
  // The path with ".." would lead from Logs up to the private file, which does exist; EINVAL shows
  // that it is refused for its form.
  for (const Case& c :
       {Case{"Logs/LINK_log.txt", ELOOP}, Case{"Appl/private.txt", ENOTDIR}, Case{"Logs/FP550_log.txt", EINVAL},
        Case{"Logs/../../private.txt", EINVAL}, Case{"Logs/missing.txt", ENOENT}}) {
    EXPECT_EQ(ErrorOf([&] { ReadTailBelow(base_, c.relative, 1024); }), c.error) << c.relative;
    EXPECT_EQ(ErrorOf([&] { ReadWholeBelow(base_, c.relative, 1024); }), c.error) << c.relative;
  }
  std::size_t more = 0;
  EXPECT_EQ(ErrorOf([&] { ListBelow(base_, "Appl", 10, more); }), ENOTDIR);
  // Listing names the entries without following them: the link appears as 'l' and the FIFO as '?'.
  // With a limit of 1, the entry left out is counted in more.
  const auto listed = ListBelow(base_, "Logs", 10, more);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "FP550_log.txt");
  EXPECT_EQ(listed[0].type, '?');
  EXPECT_EQ(listed[1].name, "LINK_log.txt");
  EXPECT_EQ(listed[1].type, 'l');
  EXPECT_EQ(ListBelow(base_, "Logs", 1, more).size(), 1u);
  EXPECT_EQ(more, 1u);
}

TEST_F(NoFollowFilesTest, TheTailBeginsWithAWholeLineAndAWholeReadHasItsLimit) {
  // 11 + 12 + 6 = 29 bytes, the number that the size and the limits below rest on.
  std::ofstream(base_ + "/Logs/LINK_log.txt") << "first line\nsecond line\nthird\n";
  const FileText all = ReadTailBelow(base_, "Logs/LINK_log.txt", 1024);
  EXPECT_FALSE(all.cut);
  EXPECT_EQ(all.text, "first line\nsecond line\nthird\n");
  // The last 15 bytes begin inside the second line, so that remainder is dropped and only
  // "third\n" is left. The size still reports the whole file, 29.
  const FileText tail = ReadTailBelow(base_, "Logs/LINK_log.txt", 15);  // "ond line\nthird\n"
  EXPECT_TRUE(tail.cut);
  EXPECT_EQ(tail.text, "third\n");
  EXPECT_EQ(tail.size, 29u);
  // The limit is inclusive: 29 bytes pass at 29 and fail at 28. A whole read over its limit fails
  // instead of returning a shortened text.
  EXPECT_EQ(ErrorOf([&] { ReadWholeBelow(base_, "Logs/LINK_log.txt", 28); }), EFBIG);
  EXPECT_EQ(ReadWholeBelow(base_, "Logs/LINK_log.txt", 29).text, all.text);
}

}  // namespace
}  // namespace kalvento
