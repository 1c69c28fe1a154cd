// The simulator as a whole without a terminal: state file across restarts,
// the control channel, the journal file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FrameCodec.h"
#include "Simulator.h"
#include "SimulatorFolderTest.h"

namespace kalvento::sim {
namespace {

namespace fs = std::filesystem;

class SimulatorTest : public SimulatorFolderTest {};

TEST_F(SimulatorTest, OpenReceiptSurvivesARestartWithoutAnExitSave) {
  // A single byte outside ASCII, which must come back unchanged in the R2 reply after the restart.
  const std::string letter(1, static_cast<char>(0xC0));
  {
    // The inner block ends the first simulator before the second one opens the same state and
    // journal files.
    Simulator sim(options, clock);
    Exchange(sim, 0x20, 107, "P" + letter + "2,12.50,Hleb");
    Exchange(sim, 0x21, 43, "0Radnja");
    Exchange(sim, 0x22, 48, "1;4719,1");
    Exchange(sim, 0x23, 52, "S2*2.000");
    Exchange(sim, 0x24, 53, "C5.00");
    // No SaveState(): the process dies here as with kill -9.
  }
  EXPECT_FALSE(fs::exists(options.statePath + ".tmp"));
  Simulator sim(options, clock);
  // Amounts come back without a decimal point: 2.000 x 12.50 is 2500, and the 5.00 paid is 500.
  EXPECT_EQ(Exchange(sim, 0x25, 76, "T"), "1,1,2500,500");
  EXPECT_EQ(Exchange(sim, 0x26, 103, ""), "0,1,2500,500");
  EXPECT_EQ(Exchange(sim, 0x27, 107, "R2"), "P,2," + letter + ",1250,Hleb");
  EXPECT_EQ(sim.State().headerLines[0], "Radnja");
  // 25.00 less the 5.00 paid before the restart leaves 20.00, so this payment settles the receipt
  // exactly and the reply's amount is 0.
  EXPECT_EQ(Exchange(sim, 0x28, 53, "P20.00"), "D,0");
  EXPECT_EQ(Exchange(sim, 0x29, 56, ""), "1,1");
  // The 2500 sold before the restart must still reach the day's report made after it.
  EXPECT_EQ(Exchange(sim, 0x2A, 69, "0A"), "1,2500,2500,0,0,0,0,0,0,0,0");

  // The journal file holds both lives of the printer.
  const auto entries = Journal::ReadFile(options.journalPath);
  ASSERT_FALSE(entries.empty());
  int receipts = 0;
  // The receipt was opened in the first life and closed in the second, yet may stand in the
  // journal only once. at() throws if an entry has no type, which fails the test too.
  for (const Json& e : entries) receipts += e.at("type").get<std::string>() == "fiscal_receipt" ? 1 : 0;
  EXPECT_EQ(receipts, 1);
}

TEST_F(SimulatorTest, DamagedStateFileStopsTheStartInsteadOfForgetting) {
  // The temporary stream closes at the end of this statement, so the unfinished JSON is on disk
  // before the constructor reads it.
  std::ofstream(options.statePath) << "{\"plus\": [";
  EXPECT_THROW(Simulator(options, clock), StateFileError);
}

TEST_F(SimulatorTest, ControlRequestsApplyWholeOrNotAtAll) {
  Simulator sim(options, clock);
  struct Case {
    const char* request;
    const char* errorPart;
  };
  // Each request is paired with a word its error must contain. The third has a valid display
  // member before an unknown one, so it shows whether a partly good request leaves a trace. 1e2
  // equals 100 but is refused like 1.5, since the number's written form counts.
  const Case bad[] = {
      {R"({"paper":"gone"})", "paper"},
      {R"({"refuse_next":-1})", "refuse_next"},
      {R"({"display":"unplugged","frobnicate":1})", "frobnicate"},
      {R"({"occurrence":2})", "refuse_command"},
      {R"({"refuse_command":200})", "refuse_command"},
      {R"([1,2])", "object"},
      {"not json", "JSON"},
      {R"({"refuse_next":1.5})", "whole"},
      {R"({"refuse_next":1e2})", "whole"},
      {R"({"refuse_next":true})", "refuse_next"},
      {R"({"refuse_command":52,"data_prefix":5})", "text"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.request);
    const Json answer = ParseJson(sim.ControlLine(c.request));
    EXPECT_FALSE(answer.at("ok").get<bool>());
    EXPECT_NE(answer.at("error").get<std::string>().find(c.errorPart), std::string::npos) << DumpJson(answer);
  }
  // Proves that the valid half of the third request was not applied.
  EXPECT_FALSE(sim.State().conditions.displayUnplugged);

  EXPECT_EQ(sim.ControlLine(R"({"paper":"journal_out","display":"unplugged","refuse_command":53,"occurrence":2,)"
                            R"("data_prefix":"C","firmware":"1.50SR 26JUL04 1000,BA46","clock_offset":-3600})"),
            R"({"ok":true})");
  const Json state = ParseJson(sim.ControlLine(R"({"query":"state"})")).at("state");
  EXPECT_TRUE(state.at("conditions").at("journal_out").get<bool>());
  EXPECT_TRUE(state.at("conditions").at("display_unplugged").get<bool>());
  EXPECT_EQ(state.at("faults").at("refuse_command").at(0).at("occurrence").get<std::int64_t>(), 2);
  EXPECT_EQ(state.at("firmware").get<std::string>(), "1.50SR 26JUL04 1000,BA46");
  // The fixture's clock stands at 09:00:00, and the offset of -3600 seconds moves it back one
  // hour.
  EXPECT_EQ(state.at("clock").get<std::string>(), "01-06-26 08:00:00");

  // Configuration is memory: it is in the state file at once; conditions are not restored.
  Simulator restarted(options, clock);
  // No SaveState() was called and the first simulator is still alive, so these values can only
  // come from a save made by the control request.
  EXPECT_EQ(restarted.State().firmware, "1.50SR 26JUL04 1000,BA46");
  EXPECT_EQ(restarted.State().clockOffsetSeconds, -3600);
  EXPECT_FALSE(restarted.State().conditions.journalOut);

  // This goes to the first simulator, which still holds the refusal rule and the conditions; one
  // request must clear both.
  EXPECT_EQ(sim.ControlLine(R"({"clear_faults":true})"), R"({"ok":true})");
  EXPECT_TRUE(sim.Printer().RefusalRules().empty());
  EXPECT_FALSE(sim.State().conditions.displayUnplugged);
}

TEST_F(SimulatorTest, StateFileRoundTripKeepsEveryByte) {
  Simulator sim(options, clock);
  std::string allBytes;
  // The counter is an int because a char could never reach 0x100 and the loop would not end. The
  // range takes in the quote, the backslash and 0x7F, which JSON text must carry without loss.
  for (int b = 0x20; b < 0x100; ++b)
    if (b != ',') allBytes += static_cast<char>(b);
  sim.State().cashierName = allBytes;
  sim.State().headerLines[9] = "\x81\x83\x88\x90\x98";  // undefined in Windows-1250
  // The fields were set directly, without a command or control request, so the state has to be
  // saved explicitly before the second simulator loads it.
  sim.SaveState();
  Simulator restarted(options, clock);
  EXPECT_EQ(restarted.State().cashierName, allBytes);
  EXPECT_EQ(restarted.State().headerLines[9], "\x81\x83\x88\x90\x98");
}

}  // namespace
}  // namespace kalvento::sim
