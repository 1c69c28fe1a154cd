// Which inbound files the work pass takes, in what order, and how it tells
// a file its producer still writes.
#include "InboundFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DatabaseFixture.h"

namespace kalvento {
namespace {

using testing::TempFolder;

void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

class WriteActivityTest : public ::testing::TestWithParam<WriteActivity::Method> {};

TEST_P(WriteActivityTest, AFileOpenForWritingIsNotFinishedUntilItIsClosed) {
  TempFolder folder;
  const std::string path = folder / "ABC_1.csv";
  Touch(path);
  WriteActivity activity(GetParam());

  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  for (int pass = 0; pass < 2; ++pass) {
    activity.BeginPass();
    ASSERT_EQ(::write(writer, "y", 1), 1);  // a producer still adding lines
    EXPECT_FALSE(activity.Finished(path));
    EXPECT_EQ(activity.LastMethod(), GetParam());
  }
  ::close(writer);

  // Closed and unchanged since the last pass: finished by every method.
  activity.BeginPass();
  EXPECT_TRUE(activity.Finished(path));
}

TEST_P(WriteActivityTest, AFileOpenOnlyForReadingIsFinished) {
  TempFolder folder;
  const std::string path = folder / "ABC_1.csv";
  Touch(path);
  std::ifstream reader(path);
  WriteActivity activity(GetParam());
  activity.BeginPass();
  activity.Finished(path);
  activity.BeginPass();
  EXPECT_TRUE(activity.Finished(path));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, WriteActivityTest,
                         ::testing::Values(WriteActivity::Method::Lease, WriteActivity::Method::ProcessTable,
                                           WriteActivity::Method::Stability));

TEST(ScanInboundTest, CommandsFirstThenTheOtherKindsByNameWithoutRegardToCase) {
  TempFolder folder;
  for (const char* name : {"TXT_3.mlx", "abc_2.csv", "ABC_1.mlx", "CMD_9.csv", "Cmd_1.txt", "ART-5.csv",
                           "Racun.mlx", ".ABC_0.csv.part"}) {
    Touch(folder / name);
  }
  std::filesystem::create_directory(folder / "ABC_dir");
  std::filesystem::create_symlink(folder / "ABC_1.mlx", folder / "ABC_link.mlx");

  WriteActivity activity;
  EXPECT_EQ(ScanInbound(folder.Path(), activity),
            (std::vector<std::string>{"0Cmd_1.txt", "0CMD_9.csv", "ABC_1.mlx", "abc_2.csv", "ART-5.csv", "TXT_3.mlx"}));
  EXPECT_TRUE(ScanInbound(folder / "missing", activity).empty());
}

TEST(ScanInboundTest, TheScanStopsAtTheFirstFileStillBeingWritten) {
  TempFolder folder;
  for (int i = 1; i <= 5; ++i) Touch(folder / ("ABC_" + std::to_string(i) + ".csv"));
  const std::vector<std::string> order = Listing(folder.Path());
  const int writer = ::open((folder / order[2]).c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);

  WriteActivity activity;
  std::vector<std::string> before = {order[0], order[1]};
  std::sort(before.begin(), before.end(), NameLess);
  EXPECT_EQ(ScanInbound(folder.Path(), activity), before);
  ::close(writer);
  EXPECT_EQ(ScanInbound(folder.Path(), activity).size(), 5u);
}

TEST(InboundNamesTest, KindsAndPacketNames) {
  struct Case {
    const char* name;
    const char* kind;
    bool packet;
    const char* packetName;
  };
  const Case cases[] = {
      {"ABC_1.csv", "ABC_", false, "ABC_1.mlx"}, {"abc_7.MLX", "ABC_", true, "abc_7.mlx"},
      {"art-2.dbf", "ART-", false, "art-2.mlx"}, {"Txt_3.Mlx", "TXT_", true, "Txt_3.mlx"},
      {"CMD_4", "CMD_", false, "CMD_4.mlx"},     {"Racun.mlx", "", true, "Racun.mlx"},
      {"ABC", "", false, "ABC.mlx"},             {"ABC_1.tar.gz", "ABC_", false, "ABC_1.tar.mlx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindPrefix(c.name), c.kind);
    EXPECT_EQ(HasPacketExtension(c.name), c.packet);
    EXPECT_EQ(PacketName(c.name), c.packetName);
  }
}

}  // namespace
}  // namespace kalvento
