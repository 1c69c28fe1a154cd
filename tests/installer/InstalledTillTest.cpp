// End to end: a tree laid out as the package leaves it, Postavljac --yes,
// and the installed link, started as the installed unit starts it, prints a
// receipt on the simulated printer and answers it.
#include <gtest/gtest.h>

#include <regex>

#include "InstallerRig.h"
#include "LinkInstallation.h"

namespace kalvento::installer_test {
namespace {

using e2e::LinkInstallation;
using namespace std::chrono_literals;

TEST(InstalledTillTest, TheInstalledLinkPrintsAReceiptOnTheSimulatedPrinter) {
  LinkInstallation shop(LinkInstallation::Bare{});
  LayOutPackageFiles(shop.Root(), {{"Brovinta", KALVENTO_BROVINTA}});
  // The technician names the printer's port before installing; the
  // installer keeps it.
  WriteFile(shop.ConfPath(), "[Ports]\nCOM1=" + shop.Printer().Device() + "\n");
  const InstallerRig installer(shop.Root(), shop.ConfPath());
  const auto result = installer.Run({"--yes", "--kind", "headless"});
  // The one warning: no systemd reads the test's unit folder.
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_EQ(std::regex_search(result.output, std::regex("GRESKA [0-57-9]")), false) << result.output;

  const std::string unit = ReadFile(installer.SystemdDir() + "/brovinta.service");
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex("\nExecStart=(\\S+) --headless\n"))) << unit;
  EXPECT_EQ(exec[1].str(), shop.Root() + "/Run/Brovinta");
  shop.UseProgram(exec[1].str());
  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();

  shop.Drop("ABC_1.csv", e2e::ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(shop.WaitForAnswer("ABC_1.ok")) << shop.Output();
  EXPECT_EQ(shop.Answer("ABC_1.ok"), "90.00");
  EXPECT_EQ(shop.Printer().Printed("fiscal_receipt").size(), 1u);
  EXPECT_EQ(shop.Scalar("select count(*) from sales"), "1");
  EXPECT_EQ(shop.Scalar("select trm_id from sales"), "000");
}

}  // namespace
}  // namespace kalvento::installer_test
