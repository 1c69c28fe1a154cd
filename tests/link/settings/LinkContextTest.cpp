// The link's process-wide objects: the printer's port chosen from LINK.INI,
// the important messages with their log line and paper marker, and the
// headless operator.
#include "LinkContext.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "HeadlessOperator.h"
#include "ScriptedOperator.h"
#include "TempInstall.h"

namespace kalvento {
namespace {

using testing::TempInstall;
using Kind = ScriptedOperator::Kind;

// The master side of a fresh pseudo-terminal; its slave stands in for a port.
class PseudoTerminal {
 public:
  // The slave can be opened only after grantpt and unlockpt have succeeded on the master. The
  // chain stops at the first failure, so no later call works on a bad descriptor.
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_ = name;
  }
  // Closing the master hangs up the slave. The tests declare the terminal before the link, so the
  // link is destroyed first, while its port still exists.
  ~PseudoTerminal() { ::close(master_); }
  // A copy would close the same descriptor a second time.
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& SlavePath() const { return slave_; }

 private:
  int master_;
  std::string slave_;
};

// Each test writes its settings first and then calls Start, because the port and the language are
// chosen while the context is being constructed.
class LinkContextTest : public ::testing::Test {
 protected:
  // fp is the port name stored in LINK.INI; ports holds finished lines for the machine settings
  // that map such names to devices, like "COM3=/dev/pts/4".
  void SetPorts(const std::string& fp, const std::string& ports) {
    TempInstall::WriteFile(install_.Path("Appl/LINK.INI"), "[Portovi]\nFP=" + fp + "\n");
    install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() + "\n[Ports]\n" + ports);
  }
  // The context takes over the presenter. A test that wants to see what was shown must take a
  // reference before moving it in.
  std::unique_ptr<LinkContext> Start(std::unique_ptr<Operator> presenter = std::make_unique<ScriptedOperator>()) {
    return std::make_unique<LinkContext>(install_.Machine(), std::move(presenter), clock_);
  }

  TempInstall install_;
  // This fixed time is the stamp expected in the log and in the paper marker: 2009-03-14 08:05:09.
  FixedClock clock_{LocalTime{2009, 3, 14, 8, 5, 9, 42}};
};

TEST_F(LinkContextTest, AComPortNamedInLinkIniIsOpenedAtStart) {
  PseudoTerminal printer;
  // The name is in lower case here and in capitals in the machine settings, and the two must still
  // meet.
  SetPorts("com3", "COM3=" + printer.SlavePath() + "\n");
  auto link = Start();
  auto& line = dynamic_cast<TtySerialLine&>(link->Port().Line());
  EXPECT_TRUE(line.IsOpen());
  EXPECT_EQ(line.Device(), printer.SlavePath());
}

TEST_F(LinkContextTest, AnyOtherPortNameLeavesCom1ToTheFirstCommand) {
  PseudoTerminal printer;
  // LPT1 is no COM name, so the device falls back to the COM1 entry and stays closed at the start.
  // A wrong COM1 device would therefore not stop the start in this case.
  SetPorts("LPT1", "COM1=" + printer.SlavePath() + "\n");
  auto link = Start();
  auto& line = dynamic_cast<TtySerialLine&>(link->Port().Line());
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.Device(), printer.SlavePath());
  // A command number out of range sends nothing, but the exchange opens the port first.
  link->FP().CommandRecord.Execute(31, "");
  EXPECT_EQ(link->FP().CommandRecord.Error, 1);
  EXPECT_TRUE(line.IsOpen());
}

TEST_F(LinkContextTest, APortThatCannotBeOpenedStopsTheStart) {
  SetPorts("COM4", "COM4=" + install_.Path("no-such-port") + "\n");
  EXPECT_THROW(Start(), SerialPortError);
  // COMx begins like a COM port but has no number and no entry. It stops the start, where LPT1
  // would fall back to COM1.
  SetPorts("COMx", "");
  EXPECT_THROW(Start(), SerialPortError);
}

TEST_F(LinkContextTest, ImportantMessagesAreLoggedAndPresentedByKind) {
  SetPorts("LPT1", "");
  auto presenter = std::make_unique<ScriptedOperator>();
  ScriptedOperator& shown = *presenter;
  auto link = Start(std::move(presenter));
  // Message 3 writes NoPaper.err into this folder, and without the folder no marker is left.
  std::filesystem::create_directories(link->Ini().GetFromFPDir());

  // Among these numbers only 3 asks for paper, and 2, 4 and 6 merely inform. The caption is 1000
  // plus the number, so 3 is shown as "MSG - 1003"; free text gets 9999.
  const struct {
    int number;
    Kind kind;
  } cases[] = {{0, Kind::Important},   {1, Kind::Important}, {2, Kind::Information}, {3, Kind::PaperPrompt},
               {4, Kind::Information}, {5, Kind::Important}, {6, Kind::Information}, {53, Kind::Important}};
  for (const auto& c : cases) {
    link->Important().ShowMsg(c.number);
    EXPECT_EQ(shown.History().back().kind, c.kind) << c.number;
    EXPECT_EQ(shown.History().back().caption, "MSG - " + std::to_string(1000 + c.number));
    EXPECT_EQ(shown.History().back().text, link->Messages().GetMsg(c.number));
  }
  link->Important().ShowText("Komanda 48 - Otvaranje racuna\nGreska 100!");
  link->Important().ShowText("Baza je zakljucana");
  EXPECT_EQ(shown.History().back().caption, "MSG - 9999");

  std::istringstream log(TempInstall::ReadFile(install_.Path("Logs/LINK_log.txt")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // Eight numbered messages and two free texts make ten lines. Message 3 has several paragraphs
  // and still takes one line, because line feeds do not reach the log. Index 8 is thus the first
  // free text.
  ASSERT_EQ(lines.size(), 10U);
  EXPECT_EQ(lines[0], "2009-03-14 08:05:09 Baza podataka necitljiva! Preporuka: Pozovite Dravikon-u");
  EXPECT_EQ(lines[8], "2009-03-14 08:05:09 Komanda 48 - Otvaranje racuna Greska 100!");
  EXPECT_EQ(lines[9], "2009-03-14 08:05:09 Baza je zakljucana");  // no line feed: the whole text
  // The marker holds nothing but the time, ended by CR LF, and just one stamp because message 3
  // was shown once.
  EXPECT_EQ(TempInstall::ReadFile(link->Ini().GetFromFPDir() + "/NoPaper.err"), "2009-03-14 08:05:09\r\n");
}

// "eng" is a valid value for LINK.INI and keeps its case there, but the catalogue turns to English
// only for the exact "ENG". LPT1 keeps the start from opening a port.
TEST_F(LinkContextTest, TheCatalogueSpeaksTheLanguageOfLinkIni) {
  for (const auto& [language, english] : {std::pair{"ENG", true}, {"eng", false}, {"SRB", false}}) {
    TempInstall::WriteFile(install_.Path("Appl/LINK.INI"),
                           std::string("[Portovi]\nFP=LPT1\n[Osnovno]\nLanguage=") + language + "\n");
    auto link = Start();
    EXPECT_EQ(link->Messages().GetMsg(1), english ? Msg::English(1) : Msg::Serbian(1)) << language;
  }
}

// The answer folder is deliberately not created. PaperOut must neither throw nor create it: the
// marker is given up, but the operator is still prompted once.
TEST_F(LinkContextTest, WithoutAnAnswerFolderThePaperPromptStillComes) {
  SetPorts("LPT1", "");
  auto presenter = std::make_unique<ScriptedOperator>();
  ScriptedOperator& shown = *presenter;
  auto link = Start(std::move(presenter));
  EXPECT_NO_THROW(link->Important().PaperOut());
  EXPECT_EQ(shown.History().size(), 1U);
  EXPECT_FALSE(std::filesystem::exists(link->Ini().GetFromFPDir() + "/NoPaper.err"));
}

// A run of line feeds becomes a single blank: "100!\n\nStatus" is reported as "100! Status". Only
// the end of each message starts a new line.
TEST(HeadlessOperator, ReportsEachMessageOnOneLineOfStandardError) {
  std::ostringstream errors;
  HeadlessOperator headless(errors, std::chrono::milliseconds(0));
  headless.PromptPaper("MSG - 1003", Msg::Serbian(3));
  headless.ShowImportant("MSG - 9999", "Komanda 56 - Zatvaranje racuna\nGreska 100!\n\nStatus: 220000000000");
  headless.Inform("MSG - 1006", "Ovaj FP-550 NIJE fiskalizovan!");
  EXPECT_EQ(errors.str(),
            "MSG - 1003: Nestalo je papira na BON-u ili JOURNAL-u! Preporuka: 1. ZAMENITE PAPIR! 2. VRATITE "
            "POLUGU! 3. ZATVORITE POKLOPAC! Pritisnite OK kada ga zamenite\n"
            "MSG - 9999: Komanda 56 - Zatvaranje racuna Greska 100! Status: 220000000000\n"
            "MSG - 1006: Ovaj FP-550 NIJE fiskalizovan!\n");
}

}  // namespace
}  // namespace kalvento
