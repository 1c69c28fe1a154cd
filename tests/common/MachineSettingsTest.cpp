#include "MachineSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kalvento {
namespace {

class MachineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("machine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "kalvento.conf").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& text) { std::ofstream(path_) << text; }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(MachineSettingsTest, ReadsEveryRequestAfreshAndMissingReadsEmpty) {
  const MachineSettings settings(path_);
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "");
  Write("[Kalvento]\nLocal_Install_Dir=/opt/kalvento\n");
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "/opt/kalvento");
  Write("[Kalvento]\nLocal_Install_Dir=/srv/k\nRemote_Exch_Lnk=/mnt/x\n");
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "/srv/k");
  EXPECT_EQ(settings.Kalvento("Remote_Exch_Lnk"), "/mnt/x");
  EXPECT_EQ(settings.AnsiCodePage(), "CP1250");
  // An edit of the same size right after a read (same clock tick, same
  // size) is seen too, and so is the file's removal.
  for (const char* dir : {"/srv/a", "/srv/b", "/srv/c"}) {
    Write(std::string("[Kalvento]\nLocal_Install_Dir=") + dir + "\n");
    EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), dir);
    EXPECT_EQ(MachineSettings(settings).Kalvento("Local_Install_Dir"), dir) << "a copy";
  }
  std::filesystem::remove(path_);
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "");
}

// A file whose modification time is put back after an edit of the same
// size still shows the edit (its change time moved).
TEST_F(MachineSettingsTest, AnEditKeepingSizeAndModificationTimeIsSeen) {
  Write("[Kalvento]\nLocal_Install_Dir=/srv/old\n");
  const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  std::filesystem::last_write_time(path_, settled);
  const MachineSettings settings(path_);
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "/srv/old");
  Write("[Kalvento]\nLocal_Install_Dir=/srv/new\n");
  std::filesystem::last_write_time(path_, settled);  // same size, same modification time: the change time differs
  EXPECT_EQ(settings.Kalvento("Local_Install_Dir"), "/srv/new");
}

TEST_F(MachineSettingsTest, ResolvesComPortNamesToDevices) {
  Write("[Ports]\nCOM3=/tmp/fp550\n");
  const MachineSettings settings(path_);
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"com3", "/tmp/fp550"},
      {"COM12", "/dev/ttyS11"},
      {"COM03", "/tmp/fp550"},
      {"LPT1", ""},
      {"COM", ""},
      {"COM0", ""},
      {"COMx", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(settings.PortDevice(c.name), c.device) << c.name;
}

TEST(MachineSettingsPath, EnvironmentNamesTheFile) {
  ::setenv("KALVENTO_CONF", "/tmp/elsewhere.conf", 1);
  EXPECT_EQ(MachineSettings::DefaultPath(), "/tmp/elsewhere.conf");
  ::unsetenv("KALVENTO_CONF");
  EXPECT_EQ(MachineSettings::DefaultPath(), "/etc/kalvento/kalvento.conf");
}

}  // namespace
}  // namespace kalvento
