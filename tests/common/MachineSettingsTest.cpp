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
}

TEST_F(MachineSettingsTest, ResolvesComPortNamesToDevices) {
  Write("[Ports]\nCOM3=/tmp/fp550\n");
  const MachineSettings settings(path_);
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"}, {"com3", "/tmp/fp550"}, {"COM12", "/dev/ttyS11"}, {"COM03", "/tmp/fp550"},
      {"LPT1", ""},           {"COM", ""},            {"COM0", ""},            {"COMx", ""},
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
