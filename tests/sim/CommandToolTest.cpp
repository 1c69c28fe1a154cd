// fp550-cmd, the technician's tool, against the running simulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "SimulatorFixture.h"

namespace kalvento {
namespace {

struct ToolRun {
  int exitStatus = -1;
  std::string output;
};

// Runs fp550-cmd with `arguments` (already quoted for the shell).
ToolRun RunTool(const std::string& arguments) {
  const std::string commandLine = std::string(KALVENTO_FP550_CMD) + " " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
