// Which inbound files the work pass takes, in what order, and how it tells
// a file its producer still writes.
#include "InboundFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "DatabaseFixture.h"

namespace kalvento {
namespace {

using testing::TempFolder;

void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

// Names come in the order readdir gives them, unsorted, because two scan tests need to know which
// file the directory yields first. Names with a leading dot are left out, so a claimed request no
// longer shows here. The folder must exist.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// The parameter is the method handed to WriteActivity, so each test below runs once for each value
// in the instantiation.
class WriteActivityTest : public ::testing::TestWithParam<WriteActivity::Method> {};

TEST_P(WriteActivityTest, AFileOpenForWritingIsNotFinishedUntilItIsClosed) {
  TempFolder folder;
  const std::string path = folder / "ABC_1.csv";
  Touch(path);
  WriteActivity activity(GetParam());

  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  // Two passes, because Stability compares a file with what the pass before saw: the first pass
  // alone would fail any new file, written to or not.
  for (int pass = 0; pass < 2; ++pass) {
    activity.BeginPass();
    // The write falls between BeginPass and the check, so each check meets a new size: Touch left
    // 1 byte, the first pass sees 2, the second 3.
    ASSERT_EQ(::write(writer, "y", 1), 1);  // a producer still adding lines
    EXPECT_FALSE(activity.Finished(path));
    // Shows that the answer came from the method under test and not from another one standing in
    // for it.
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
  // The result is ignored on purpose: under Stability a file seen for the first time is not
  // finished yet, so only the second pass can be asked of every method.
  activity.Finished(path);
  activity.BeginPass();
  EXPECT_TRUE(activity.Finished(path));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, WriteActivityTest,
                         ::testing::Values(WriteActivity::Method::Lease, WriteActivity::Method::ProcessTable,
                                           WriteActivity::Method::Stability));

TEST(ScanInboundTest, CommandsFirstThenTheOtherKindsByNameWithoutRegardToCase) {
  TempFolder folder;
  for (const char* name :
       {"TXT_3.mlx", "abc_2.csv", "ABC_1.mlx", "CMD_9.csv", "Cmd_1.txt", "ART-5.csv", "Racun.mlx", ".ABC_0.csv.part"}) {
    Touch(folder / name);
  }
  // The directory and the symbolic link both carry the ABC_ prefix, so only their file type can
  // keep them out of the list and the counts.
  std::filesystem::create_directory(folder / "ABC_dir");
  std::filesystem::create_symlink(folder / "ABC_1.mlx", folder / "ABC_link.mlx");

  WriteActivity activity;
  WaitingFiles waiting;
  // Commands are expected with a "0" in front, which sorts ahead of letters. Case is ignored: by
  // bytes CMD_9 would precede Cmd_1, and abc_2.csv would come last instead of before ART-5.csv.
  EXPECT_EQ(ScanInbound(folder.Path(), activity, &waiting),
            (std::vector<std::string>{"0Cmd_1.txt", "0CMD_9.csv", "ABC_1.mlx", "abc_2.csv", "ART-5.csv", "TXT_3.mlx"}));
  EXPECT_EQ(waiting.ByKind(), (std::map<std::string, int>{{"ABC_", 2}, {"ART-", 1}, {"CMD_", 2}, {"TXT_", 1}}))
      << "the plain files of the four kinds, as the listing";
  EXPECT_TRUE(ScanInbound(folder / "missing", activity).empty());
}

TEST(ScanInboundTest, TheScanStopsAtTheFirstFileStillBeingWritten) {
  TempFolder folder;
  for (int i = 1; i <= 5; ++i) Touch(folder / ("ABC_" + std::to_string(i) + ".csv"));
  // The scan meets files in directory order, which need not be the order of creation, so the file
  // to hold open is picked from the listing: with the third entry busy, exactly two come before
  // it.
  const std::vector<std::string> order = Listing(folder.Path());
  const int writer = ::open((folder / order[2]).c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);

  WriteActivity activity;
  std::vector<std::string> before = {order[0], order[1]};
  std::sort(before.begin(), before.end(), NameLess);
  WaitingFiles waiting;
  EXPECT_EQ(ScanInbound(folder.Path(), activity, &waiting), before);
  // Five is the two files taken, the one being written and the two behind it.
  EXPECT_EQ(waiting.Count(), 5) << "the files that wait behind the one being written are waiting too";
  ::close(writer);
  EXPECT_EQ(ScanInbound(folder.Path(), activity).size(), 5u);
}

// Under the size-and-time check every new file waits one pass; files
// dropped together then go together, however many they are.
TEST(ScanInboundTest, FilesDroppedTogetherAreTakenInOnePassWhenOnlyStabilityCanTell) {
  TempFolder folder;
  for (int i = 1; i <= 6; ++i) Touch(folder / ("ABC_" + std::to_string(i) + ".csv"));
  WriteActivity activity(WriteActivity::Method::Stability);
  // This scan must look at all six files even though none is finished. If it stopped at the first,
  // the other five would still be new to the next scan.
  EXPECT_TRUE(ScanInbound(folder.Path(), activity).empty()) << "all new";
  EXPECT_EQ(ScanInbound(folder.Path(), activity).size(), 6u);
}

// While this thread lives in it, the kernel checks file permissions on it as
// on an ordinary user: the capabilities that override them are out of its
// effective set (the permitted set keeps them, so they come back after).
class FilePermissionsApply {
 public:
  FilePermissionsApply() {
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      // Capabilities are spread over 32-bit words: the number divided by 32 picks the word, the
      // remainder the bit. These three are 1, 2 and 3, so bits 1 to 3 of word 0 are cleared.
      lowered[capability / 32].effective &= ~(1u << (capability % 32));
    }
    applied_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FilePermissionsApply() { ::syscall(SYS_capset, &header_, saved_); }
  bool Applied() const { return applied_; }

 private:
  // A pid of 0 means the calling thread. Version 3 of the interface takes two data structs, hence
  // the arrays of two.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool applied_ = false;
};

// A file the link may not open (another user's, mode 0600) does not hold up
// the folder: it is listed with the others, and reading it fails later.
TEST(ScanInboundTest, AFileThatCannotBeOpenedIsListedAndStopsNothing) {
  TempFolder folder;
  for (int i = 1; i <= 4; ++i) Touch(folder / ("ABC_" + std::to_string(i) + ".csv"));
  const std::vector<std::string> order = Listing(folder.Path());
  // The first entry of the directory is the one locked, so a scan that stopped at it would list
  // nothing. Changing the owner needs privileges, so it happens before they are lowered.
  ASSERT_EQ(::chown((folder / order[0]).c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((folder / order[0]).c_str(), 0600), 0);

  for (const auto method : {WriteActivity::Method::Lease, WriteActivity::Method::ProcessTable}) {
    WriteActivity activity(method);
    // Declared inside the loop, so the capabilities return after each method and the folder is
    // cleaned up with them in force.
    const FilePermissionsApply ordinaryUser;
    ASSERT_TRUE(ordinaryUser.Applied());
    // Without this check the test could pass with the file still readable, and prove nothing.
    ASSERT_LT(::open((folder / order[0]).c_str(), O_RDONLY), 0) << "the file must be unreadable here";
    std::vector<std::string> listed = ScanInbound(folder.Path(), activity);
    if (listed.size() < 4) listed = ScanInbound(folder.Path(), activity);  // judged by size and time
    EXPECT_EQ(listed.size(), 4u);
  }
}

TEST(ClaimTest, AClaimHidesTheRequestUnderANameOfItsOwnAndNeverReplacesOne) {
  TempFolder folder;
  Touch(folder / "abc_7.MLX", "first");
  Touch(folder / "ABC_8.csv", "second");
  EXPECT_EQ(ClaimRequest(folder.Path(), "abc_7.MLX", "abc_7.mlx"), 0);
  EXPECT_EQ(ClaimRequest(folder.Path(), "ABC_8.csv", "ABC_8.csv"), 0);
  EXPECT_TRUE(Listing(folder.Path()).empty()) << "the scan sees neither";
  WriteActivity activity;
  EXPECT_TRUE(ScanInbound(folder.Path(), activity).empty());

  // The name is free again in the folder, but its claim still stands: the second claim fails with
  // EEXIST and the held content stays "first".
  Touch(folder / "abc_7.mlx", "again");
  EXPECT_EQ(ClaimRequest(folder.Path(), "abc_7.mlx", "abc_7.mlx"), EEXIST);
  EXPECT_EQ(ClaimRequest(folder.Path(), "gone.mlx", "ABC_9.mlx"), ENOENT);
  std::ifstream held(folder / ClaimedName("abc_7.mlx"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "first");

  // ClaimsIn is not relied on for an order. The plain sort goes by bytes, so the capital ABC_8
  // comes before abc_7.
  std::vector<std::string> claims = ClaimsIn(folder.Path());
  std::sort(claims.begin(), claims.end());
  EXPECT_EQ(claims, (std::vector<std::string>{ClaimedName("ABC_8.csv"), ClaimedName("abc_7.mlx")}));
  for (const std::string& claim : claims) EXPECT_FALSE(RequestOfClaim(claim).empty());
  for (const char* other : {".ABC_1.csv.part", ".Racun.mlx.claimed", "ABC_1.mlx", ".claimed", "..claimed"}) {
    EXPECT_EQ(RequestOfClaim(other), "") << other;
  }
}

TEST(InboundNamesTest, KindsAndPacketNames) {
  struct Case {
    const char* name;
    const char* kind;
    bool packet;
    const char* packetName;
  };
  // The kind comes back in capitals, while the packet name keeps the case of the stem and gets a
  // lower-case extension. Only the last extension is replaced, and one is added where there is
  // none. Kind and packet are independent: Racun.mlx is a packet without a kind.
  const Case cases[] = {
      {"ABC_1.csv", "ABC_", false, "ABC_1.mlx"},
      {"abc_7.MLX", "ABC_", true, "abc_7.mlx"},
      {"art-2.dbf", "ART-", false, "art-2.mlx"},
      {"Txt_3.Mlx", "TXT_", true, "Txt_3.mlx"},
      {"CMD_4", "CMD_", false, "CMD_4.mlx"},
      {"Racun.mlx", "", true, "Racun.mlx"},
      {"ABC", "", false, "ABC.mlx"},
      {"ABC_1.tar.gz", "ABC_", false, "ABC_1.tar.mlx"},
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
