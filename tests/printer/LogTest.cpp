// The append-only log writer on a real temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "P00_log.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;

// Points a Log at paths in a temporary folder, writes through it and compares the file's full
// contents. Every test gets its own folder, named after process and test, removed before and
// after. The fixed clock makes the stamps predictable; its 999 milliseconds must be dropped, not
// rounded up to the next second.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvento-log-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string Contents(const fs::path& file) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  FixedClock clock_{LocalTime{2024, 7, 26, 9, 5, 3, 999}};
};

TEST_F(LogTest, EmptyFileNameWritesNothing) {
  Log log(clock_);
  log.Write("text");
  // A blank name counts as no name, just like the empty default.
  log.FileName = " ";
  log.Write("text");
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(LogTest, CreatesTheMissingFolderChain) {
  Log log(clock_);
  log.FileName = (root_ / "Kalvento/Logs/FP550_log.txt").string();

  log.Write("; 000000000000 ; S=62");

  // Write adds the stamp, one space and the line end; the leading semicolon belongs to the text.
  EXPECT_EQ(Contents(log.FileName), "2024-07-26 09:05:03 ; 000000000000 ; S=62\n");
}

TEST_F(LogTest, KeepsCallOrderWithinOneSecondAndAppendsToWhatIsThere) {
  Log log(clock_);
  log.FileName = (root_ / "LINK_log.txt").string();
  { std::ofstream(log.FileName) << "earlier\n"; }

  log.Write("first");
  log.Write("second");

  EXPECT_EQ(Contents(log.FileName), "earlier\n2024-07-26 09:05:03 first\n2024-07-26 09:05:03 second\n");
}

TEST_F(LogTest, WritesMultiLineTextUnchanged) {
  Log log(clock_);
  log.FileName = (root_ / "LINK_log.txt").string();

  log.Write("Komanda 48\nNema BON papira!\n\nStatus: 200001000000");

  // Only the first line gets a stamp, so one entry can span several lines of the file.
  EXPECT_EQ(Contents(log.FileName), "2024-07-26 09:05:03 Komanda 48\nNema BON papira!\n\nStatus: 200001000000\n");
}

TEST_F(LogTest, LosesTheLineSilentlyWhenTheFileCannotBeWritten) {
  Log log(clock_);
  log.FileName = root_.string();  // a folder, not a file
  EXPECT_NO_THROW(log.Write("lost"));

  fs::path blocked = root_ / "plain-file";
  { std::ofstream(blocked) << "x"; }
  log.FileName = (blocked / "Logs/x.txt").string();  // a file stands where a folder should be
  EXPECT_NO_THROW(log.Write("lost"));
  // The file in the way must be neither replaced nor changed.
  EXPECT_EQ(Contents(blocked), "x");
}

}  // namespace
}  // namespace kalvento
