// The simulator's files as other programs and earlier runs see them: a state
// file written by an earlier version loads and is written back byte for byte,
// the journal keeps its lines, and a damaged state file stops the start with
// the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FrameCodec.h"
#include "Simulator.h"
#include "SimulatorFolderTest.h"

namespace kalvento::sim {
namespace {

namespace fs = std::filesystem;

// Files written by the simulator before its JSON moved to a library; they must
// stay readable as they are, so they are never regenerated.
const fs::path kFiles = KALVENTO_SIM_TEST_FILES;

// One thing the host does: a control request, or a request frame.
struct Step {
  std::string control;  // when not empty, the step is this control request
  std::uint8_t seq = 0;
  std::uint8_t command = 0;
  std::string data;
  bool badChecksum = false;
};

// The session that wrote files/journal.jsonl and files/state.json.
// Host bytes are Windows-1250 (\x8E Ž, \xC8 Č, \xE8 č, \x8A Š, \xE6 ć, \x80 €,
// \xD0 Đ, \xF0 đ); \x80 and \xC5 in a PLU definition are the tax letters of
// groups 3 and 4.
const Step kSteps[] = {
    {"", 0x20, 83, "02,000110000,0,0,0,20,10,0,0,0,0"},
    {"", 0x21, 43, "0Prodavnica \"Kod \x8Eike\""},
    {"", 0x22, 43,
     "1Put za \xC8"
     "a\xE8"
     "ak 5\\A"},
    {"", 0x23, 43, "2\x01\x08\t\x0C\x1F\x7F/"},  // control bytes as a careless host sends them
    {"", 0x24, 107,
     "P\x80"
     "2,120.50,\xC8"
     "aj \"Ruski\""},
    {"", 0x25, 107,
     "P\xC5"
     "3,99.99,\x8A"
     "e\xE6"
     "er 1kg"},
    {"", 0x26, 107,
     "P\x80"
     "4,2.35,Sok \x80\\l"},
    {"", 0x27, 102,
     "1,4719,\xD0"
     "or\xF0"
     "e \x8A."},
    {"", 0x28, 70, "100.00"},
    {"", 0x29, 48, "1;4719,1"},
    {"", 0x2A, 52, "S2*2.000"},
    {"", 0x2B, 52, "S3*0.333"},
    {"", 0x2C, 52, "S-3*0.333"},
    {"", 0x2D, 52, "S4*0.500"},
    {"", 0x2E, 53, "C10.00"},
    {"", 0x2F, 53, "P300.00"},
    {"", 0x30, 56, ""},
    {"", 0x30, 56, ""},        // the host lost the reply and asks again
    {"", 0x31, 62, "", true},  // a frame with a wrong checksum
    {"", 0x32, 38, ""},
    {"", 0x33, 42,
     "Hvala \"drugari\" \\ dovi\xF0"
     "enja"},
    {"", 0x34, 42, "\tkraj\x7F\x08"},
    {"", 0x35, 39, ""},
    {"", 0x36, 70, "-20.00"},
    {"", 0x37, 69, "2"},
    {"", 0x38, 111, ""},
    {"", 0x39, 79, "010626,010626"},
    {"", 0x3A, 69, "0A"},
    {"", 0x3B, 62, ""},
    {"", 0x3C, 48, "1;4719,1"},
    {"", 0x3D, 52, "S2*1.000"},
    {"", 0x3E, 53, "P120.50"},
    {"", 0x3F, 56, ""},
    {"", 0x40, 107, "F"},
    {R"({"refuse_next":1})", 0, 0, ""},
    {"", 0x41, 90, ""},
    {R"({"refuse_command":52,"data_prefix":"S2"})", 0, 0, ""},
    {"", 0x42, 48, "1;4719,1"},
    {"", 0x43, 52, "S2"},
    {"", 0x44, 52, "S3*1.000"},
    {"", 0x45, 52, "S4*3.000"},
    {"", 0x46, 53, "N5.00"},
    {"", 0x47, 47, "Ukupno: 107.04"},
    {"", 0x48, 35, "Hvala!"},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The journal's lines without their wall-clock "time" member.
std::vector<std::string> LinesWithoutTime(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  const std::string head = R"({"time":")";
  for (std::string line; std::getline(in, line);) {
    const std::size_t end = line.find("\",", head.size());
    EXPECT_TRUE(line.starts_with(head) && end != std::string::npos) << line;
    lines.push_back(line.substr(0, 1) + line.substr(end == std::string::npos ? 0 : end + 2));
  }
  return lines;
}

class SavedFormatsTest : public SimulatorFolderTest {};

TEST_F(SavedFormatsTest, StateFileOfAnEarlierVersionLoadsAndIsWrittenBackByteForByte) {
  fs::copy_file(kFiles / "state.json", options.statePath);
  Simulator sim(options, clock);
  const PrinterState& s = sim.State();
  EXPECT_EQ(s.plus.at(2).name,
            "\xC8"
            "aj \"Ruski\"");
  EXPECT_EQ(s.plus.at(4).price, 235);
  EXPECT_EQ(s.headerLines[2], "\x01\x08\t\x0C\x1F\x7F/");
  EXPECT_EQ(s.cashierName,
            "\xD0"
            "or\xF0"
            "e \x8A.");
  EXPECT_EQ(s.dayTotals[3], 12050);
  EXPECT_EQ(s.daySales.at(4).quantity, 3000);
  EXPECT_EQ(s.zReportCounter, 1);
  EXPECT_EQ(s.displayUpper, "Ukupno: 107.04");
  // The receipt left open goes on where it stopped.
  EXPECT_EQ(Exchange(sim, 0x20, 103, ""), "0,2,10704,500");
  EXPECT_EQ(ReadFile(options.statePath), ReadFile(kFiles / "state.json")) << "a query changes nothing";

  sim.SaveState();
  EXPECT_EQ(ReadFile(options.statePath), ReadFile(kFiles / "state.json"));
}

TEST_F(SavedFormatsTest, JournalLinesKeepTheirForm) {
  {
    Simulator sim(options, clock);
    for (const Step& step : kSteps) {
      if (!step.control.empty()) {
        ASSERT_EQ(sim.ControlLine(step.control), R"({"ok":true})") << step.control;
        continue;
      }
      auto frame = BuildRequestFrame(step.seq, step.command, step.data);
      if (step.badChecksum) frame[frame.size() - 2] ^= 1;
      sim.Link().Receive(frame.data(), frame.size(), Instant{});
      sim.Link().TakeOutput(Instant::max());
    }
    sim.SaveState();
  }
  const std::vector<std::string> expected = LinesWithoutTime(kFiles / "journal.jsonl");
  const std::vector<std::string> written = LinesWithoutTime(options.journalPath);
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "journal line " << i + 1;
  EXPECT_EQ(ReadFile(options.statePath), ReadFile(kFiles / "state.json"));
}

TEST_F(SavedFormatsTest, DamagedStateFileStopsTheStartWithTheReason) {
  const std::string good = ReadFile(kFiles / "state.json");
  struct Case {
    const char* name;
    std::string from;  // replaced in the good file by `to`
    std::string to;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"cut short", good.substr(good.size() / 2), "", "JSON"},
      {"money as a fraction", R"("cash":"120.50")", R"("cash":120.50)", "whole"},
      {"money as a number", R"("cash":"120.50")", R"("cash":12050)", "damaged"},
      {"money not a decimal", R"("cash":"120.50")", R"("cash":"120.5x")", "bad amount"},
      {"count as a fraction", R"("day_receipts":1)", R"("day_receipts":1.0)", "whole"},
      {"count with an exponent", R"("day_receipts":1)", R"("day_receipts":1e0)", "whole"},
      {"count beyond 64 bits", R"("receipt_counter":4)", R"("receipt_counter":99999999999999999999)", "number"},
      {"count as text", R"("day_receipts":1)", R"("day_receipts":"1")", "damaged"},
      {"articles missing", R"("plus":)", R"("articles":)", "plus"},
      {"tax flags short", R"("tax_flags":"000110000")", R"("tax_flags":"00011")", "tax_flags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = good;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(options.statePath, std::ios::binary | std::ios::trunc) << text;
    try {
      Simulator sim(options, clock);
      ADD_FAILURE() << "the damaged file was accepted";
    } catch (const StateFileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(options.statePath + " is damaged"), std::string::npos) << what;
      EXPECT_NE(what.find(c.reasonPart), std::string::npos) << what;
    }
    EXPECT_EQ(ReadFile(options.statePath), text) << "the damaged file is left for the technician";
  }
}

}  // namespace
}  // namespace kalvento::sim
