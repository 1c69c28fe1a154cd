// fp550-cmd, the technician's tool, against the running simulator.
#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"
#include "SimulatorFixture.h"

namespace kalvento {
namespace {

using ToolRun = test::ProgramRun;

// Runs fp550-cmd with `arguments` (already quoted for the shell); standard
// output and standard error together.
ToolRun RunTool(const std::string& arguments) {
  return test::RunCommandLine(std::string(KALVENTO_FP550_CMD) + " " + arguments + " 2>&1");
}

TEST(CommandToolTest, ShowsResultReplyAndStatusBitsByName) {
  test::SimulatedPrinter printer;
  const std::string device = "--device '" + printer.Device() + "' ";

  const ToolRun ok = RunTool(device + "90 1");
  EXPECT_EQ(ok.exitStatus, 0) << ok.output;
  EXPECT_NE(ok.output.find("Result: 0\n"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("Reply: 2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234\n"), std::string::npos);
  EXPECT_NE(ok.output.find("[5 - FiscalMem] bit 3: IsFiscalized"), std::string::npos);

  const ToolRun refused = RunTool(device + "56");
  EXPECT_EQ(refused.exitStatus, 100) << refused.output;
  EXPECT_NE(refused.output.find("Greska 100!"), std::string::npos);
  EXPECT_NE(refused.output.find("bit 1: #InvalidCmd"), std::string::npos);

  // UTF-8 goes out as Windows-1250, \xHH as a raw byte (the tax letter of group 0).
  EXPECT_EQ(RunTool(device + "'107' 'P\\xC02,1.50,Čaj'").exitStatus, 0);
  const sim::Json plu = printer.State().at("plus").at(0);
  EXPECT_EQ(plu.at("name").get<std::string>(), "Čaj");
  EXPECT_EQ(plu.at("group").get<std::int64_t>(), 0);

  // Two runs of the same command are two commands, not a retransmission.
  EXPECT_EQ(RunTool(device + "70 10.00").exitStatus, 0);
  EXPECT_EQ(RunTool(device + "70 10.00").exitStatus, 0);
  EXPECT_EQ(printer.State().at("cash").get<std::string>(), "20.00");

  EXPECT_EQ(RunTool("--device /nonexistent/tty 62").exitStatus, 121);
  EXPECT_EQ(RunTool("sixty-two").exitStatus, 120);
}

}  // namespace
}  // namespace kalvento
