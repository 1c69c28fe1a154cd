// The project's printer exchange (FPCommand00 over a tty line) against the
// running simulator on a real pseudo-terminal: every command the system uses
// goes through cleanly, and each fault gives the result code the host expects.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "P00_fpcommand.h"
#include "SimulatorFixture.h"
#include "TtySerialLine.h"

namespace kalvento {
namespace {

using test::SimulatedPrinter;

// The group letter travels as one byte, in the command and back in the reply, so it is built from
// its code; typed as a letter in a UTF-8 source it would take two bytes.
const std::string kGroup1(1, static_cast<char>(0xC3));
const std::string kGroup3(1, static_cast<char>(0x80));

// Each test gets a fresh simulator, and the host's own classes talk to its device. The outcome of
// a command stays in record.Error and record.Reply until the next Run.
class ExchangeWithSimulatorTest : public ::testing::Test {
 protected:
  FPCommand00& Run(int command, std::string_view data = {}) { return record.Execute(command, data); }

  // The order matters: the line needs the printer's device, the port the line and the record the
  // port. Destruction runs backwards, so the simulator is still there when the line goes.
  SimulatedPrinter printer;
  TtySerialLine line{printer.Device()};
  PrinterPort port{line};
  FPCommand00 record{port};
};

TEST_F(ExchangeWithSimulatorTest, EveryCommandTheSystemUsesGoesThrough) {
  struct Step {
    int command;
    std::string data;
    std::string reply;  // expected reply, "*" for any
  };
  // One session in which steps build on earlier ones. Group 1 must be active before PLU 2 can go
  // into it. PLU 3 goes from 3.00 to 3.20, so two cost 640 and the cancel takes 640 back; the
  // receipt stays at 1250, 10.00 leaves 250 and 2.50 settles it. The articles can be deleted only
  // after the Z report, and the tax settings put back only once the articles are gone.
  const std::vector<Step> steps = {
      {62, "", "*"},
      {90, "1", "2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234"},
      {99, "", "100200300"},
      {83, "", "02,100000000,0,0,0,0,0,0,0,0,0"},
      {83, "02,010110000,0,0,0,18,8,0,0,0,0", ""},
      {107, "I", "3000,32,0"},
      {107, "R1", "F"},
      {76, "T", "0,0,0,0"},
      {33, "", ""},
      {47, "DRAVIKON 0123456789*", ""},
      {35, "Dobar dan", ""},
      {102, "1,4719,Petar", ""},
      {43, "9Hvala na poseti", ""},
      {107, "P" + kGroup1 + "2,12.50,Hleb", ""},
      {107, "P" + kGroup3 + "3,3.00,Mleko", ""},
      {107, "C3,3.20", ""},
      {107, "F", "P,2," + kGroup1 + ",1250,Hleb"},
      {107, "N", "P,3," + kGroup3 + ",320,Mleko"},
      {107, "N", "F"},
      {48, "1;4719,1", "1,1"},
      {52, "S2", "1250"},
      {52, "S3*2.000", "640"},
      {52, "S-3*2.000", "-640"},
      {74, "W", ""},
      {76, "T", "1,2,1250,0"},
      {103, "", "1,2,1250,0"},
      {53, "C10.00", "R,250"},
      {53, "P2.50", "D,0"},
      {56, "", "1,1"},
      {76, "T", "0,2,1250,1250"},
      {38, "", "2"},
      {42, "Tekst", ""},
      {39, "", "2"},
      {106, "10", ""},
      {70, "100.00", "*"},
      {70, "-10.00", "*"},
      {80, "", ""},
      {60, "1", ""},
      {60, "0", ""},
      {69, "2", "1,1250,0,1250,0,0,0,0,0,0,0"},
      {79, "010208,290208", ""},
      {50, "010104,311220", ""},
      {111, "0", ""},
      {69, "0A", "1,1250,0,1250,0,0,0,0,0,0,0"},
      {76, "T", "0,0,0,0"},
      {107, "D3", ""},
      {107, "D2", ""},
      {83, "02,100000000,0,0,0,0,0,0,0,0,0", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.command) + " " + s.data);
    Run(s.command, s.data);
    // Stops at the first failed command, since later replies depend on the state it should have
    // left.
    ASSERT_EQ(record.Error, 0) << record.ErrorText();
    if (s.reply != "*") {
      EXPECT_EQ(record.Reply, s.reply);
    }
  }
  // A repeated frame is journalled as a retransmission, not as a request, so a higher count means
  // that a command ran twice.
  EXPECT_EQ(printer.Printed("request").size(), steps.size()) << "each command executed exactly once";
  EXPECT_EQ(printer.Printed("fiscal_receipt").size(), 1u);
  EXPECT_EQ(printer.Printed("nonfiscal_receipt").size(), 1u);
}

TEST_F(ExchangeWithSimulatorTest, FaultsGiveTheCodesTheHostExpects) {
  struct Case {
    const char* name;
    const char* fault;  // control request before the command
    int command;
    std::string data;
    int error;
  };
  // The cases share one printer, and settings last until another case changes them: the 300 ms
  // delay ends with "refused command", and the display stays unplugged until the first paper case.
  // Command 62 gives 99 without paper although the printer does answer it, because the host goes
  // by the status bits. With the journal paper out both paper bits are set, and the host must
  // still tell 98 from 99.
  const Case cases[] = {
      {"three refusals then a reply", R"({"refuse_next":3})", 62, "", 0},
      {"four refusals", R"({"refuse_next":4})", 62, "", 4},
      {"two corrupted replies then a good one", R"({"corrupt_next":2})", 62, "", 0},
      {"every reply corrupted", R"({"corrupt_next":4})", 62, "", 8},
      {"garbage before the reply", R"({"garbage_next":60})", 62, "", 0},
      {"slow but within the wait", R"({"reply_delay_ms":300})", 62, "", 0},
      {"refused command", R"({"reply_delay_ms":0})", 56, "", 100},
      {"refused at the first occurrence", R"({"refuse_command":74})", 74, "W", 100},
      {"display alone refuses nothing", R"({"display":"unplugged"})", 62, "", 0},
      {"display and a refusal", R"({"display":"unplugged"})", 56, "", 97},
      {"paper out, printing command", R"({"display":"plugged","paper":"out"})", 48, "1;4719,1", 99},
      {"paper out, reading command", R"({"paper":"out"})", 62, "", 99},
      {"journal paper out", R"({"paper":"journal_out"})", 62, "", 98},
      {"paper back", R"({"paper":"in"})", 48, "1;4719,1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.Control(c.fault);
    Run(c.command, c.data);
    EXPECT_EQ(record.Error, c.error) << record.ErrorText();
  }
  // Had the opening refused for paper used up a number, the receipt opened in the last case would
  // be 2.
  EXPECT_EQ(printer.State().at("fiscal_receipt").at("receipt_no").get<std::int64_t>(), 1)
      << "the receipt refused for paper was not opened";
}

// The second Run uses the same line, port and record, so losing the printer must leave them fit
// for the next command.
TEST_F(ExchangeWithSimulatorTest, PrinterThatStopsAnsweringIsLost) {
  printer.Control(R"({"power":"off"})");
  Run(62);
  EXPECT_EQ(record.Error, 3) << record.ErrorText();
  printer.Control(R"({"power":"on"})");
  Run(62);
  EXPECT_EQ(record.Error, 0);
}

TEST_F(ExchangeWithSimulatorTest, LostReplyIsRepeatedNotReExecuted) {
  // The first reply to the deposit is corrupted; the host asks again with the
  // same sequence number and the printer must not take the money twice.
  printer.Control(R"({"corrupt_next":1})");
  Run(70, "10.00");
  ASSERT_EQ(record.Error, 0) << record.ErrorText();
  // Cash in the drawer, paid in and paid out, in hundredths. A deposit made twice would read
  // 2000,2000,0.
  EXPECT_EQ(record.Reply, "1000,1000,0");
  EXPECT_EQ(printer.State().at("cash").get<std::string>(), "10.00");
  EXPECT_EQ(printer.Printed("retransmission").size(), 1u);
}

TEST_F(ExchangeWithSimulatorTest, LongPrintingKeepsTheHostWaitingWithBusyBytes) {
  // 20 lines of 100 ms: two seconds of 0x16 bytes, longer than the host's
  // 1.4 s wait for a reply start that it would give up after without them.
  printer.Control(R"({"print_ms":100})");
  Run(69, "2");
  EXPECT_EQ(record.Error, 0) << record.ErrorText();
  EXPECT_EQ(printer.Printed("report").size(), 1u);
  EXPECT_TRUE(printer.Printed("retransmission").empty()) << "the host waited instead of asking again";
}

TEST(SimulatorProcessTest, BytesMeantForAHostThatLeftDoNotReachTheNext) {
  SimulatedPrinter printer({"--print-ms", "50"});
  {
    // A host asks for an X report (a second of printing) and goes away.
    TtySerialLine first(printer.Device());
    first.Open();
    // Command 69 with data "2", written by hand so that nobody waits for the reply. The bytes from
    // 0x25 to 0x05 add up to 0xC1, sent as four hex digits with 0x30 added to each: 0x30 0x30 0x3C
    // 0x31.
    const std::uint8_t report[] = {0x01, 0x25, 0x20, 0x45, '2', 0x05, 0x30, 0x30, 0x3C, 0x31, 0x03};
    ASSERT_EQ(first.Write(report, sizeof report), sizeof report);
    // Long enough for printing to begin, short enough that about 850 of its 20 x 50 = 1000 ms are
    // left when the host goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  TtySerialLine next(printer.Device());
  next.Open();
  // Outlasts the rest of the printing, so a late reply would have come by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::uint8_t buffer[1];
  EXPECT_EQ(next.Read(buffer, sizeof buffer), 0u) << "no busy bytes and no reply of the earlier host";
  EXPECT_EQ(printer.Printed("report").size(), 1u) << "the report itself was printed";
}

TEST(SimulatorProcessTest, StateSurvivesAKillAndTheLinkGoesOnAClearStop) {
  SimulatedPrinter printer;
  {
    TtySerialLine line(printer.Device());
    PrinterPort port(line);
    FPCommand00 record(port);
    ASSERT_EQ(record.Execute(48, "1;4719,1").Error, 0) << record.ErrorText();
  }
  printer.Kill();
  // Starting without paper makes the next command give 99, which shows that the new process read
  // its flag.
  printer.Restart({"--paper-out"});
  {
    TtySerialLine line(printer.Device());
    PrinterPort port(line);
    FPCommand00 record(port);
    record.Execute(76, "T");
    EXPECT_EQ(record.Error, 99) << "the start flag took effect";
    printer.Control(R"({"paper":"in"})");
    record.Execute(76, "T");
    EXPECT_EQ(record.Reply, "1,0,0,0") << "the receipt opened before the kill is still open";
  }
  EXPECT_EQ(printer.Stop(), 0);
  // symlink_status looks at the link itself. A plain exists() follows it and would also give false
  // for a link left dangling.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(printer.Device())));
}

}  // namespace
}  // namespace kalvento
