// The port scan against simulated printers on real pseudo-terminals, mapped
// as COM ports in the machine settings: which ports are asked, in what
// order, and what the operator is told.
#include "PortScan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "ScanRig.h"
#include "SimulatorFixture.h"
#include "TtySerialLine.h"

namespace kalvento {
namespace {

using test::SimulatedPrinter;
using testing::Describe;
using testing::RecordingOperator;
using testing::RecordingReport;
using testing::ScanRig;
using Outcome = PortAttempt::Outcome;
using Box = RecordingReport::Box;

// The printer object's own texts for a failed exchange. The scan puts them under different
// headings: the port's name when that port gets its own box, or the line on missing communication
// at the end.
const std::string kNoAnswer = "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000";
const std::string kSpoiled = "Stampac vraca nekonzistentne podatke!\n\nStatus: 000000000000";
// What follows the found printer's clock and display.
const std::string kDetails =
    "\n\nFirmware: [^\n]+\nFiskalizovan: (?:DA|NE)\nBroj uredjaja: [^\n]*\nRazlika sata \\(stampac - racunar\\): "
    "[^\n]+";
const std::string kBusyLineEnd = " - drzi ga drugi program (na primer LINK - Brovinta)!";

// A line that runs `beforeWrite(n)` before its n-th write (counted from 1):
// the moment to pull the plug or the paper between two questions.
class HookedLine final : public SerialLine {
 public:
  // Holds only a reference, so the inner line must outlive this one. Everything but Write is
  // passed on unchanged.
  explicit HookedLine(SerialLine& inner) : inner_(inner) {}
  bool IsOpen() const override { return inner_.IsOpen(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  void Purge() override { inner_.Purge(); }
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override {
    // The hook runs before the bytes go out, so what it changes already applies to this very
    // question. The count advances only while a hook is set, so the hook has to be in place before
    // the first write for its numbers to be right.
    if (beforeWrite) beforeWrite(++writes_);
    return inner_.Write(bytes, size);
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override { return inner_.Read(buffer, size); }

  std::function<void(int)> beforeWrite;

 private:
  SerialLine& inner_;
  int writes_ = 0;
};

// Counts the requests with this command number in the simulator's own record, so it shows what
// reached the printer and not what the scan believes it sent.
int CommandsSeen(const SimulatedPrinter& printer, int command) {
  int count = 0;
  for (const sim::Json& entry : printer.Printed("request"))
    count += entry.at("cmd").get<std::int64_t>() == command ? 1 : 0;
  return count;
}

class PortScanTest : public ::testing::Test {
 protected:
  // Runs one scan over the machine settings of the rig as they are now.
  ScanResult Scan() {
    // Builds the chain from the settings up to the printer object, each link on the one before.
    // They are members and not locals so that a test can still look at the line after the scan,
    // for instance whether it was left open.
    machine_ = std::make_unique<MachineSettings>(rig_.Machine());
    // COM1 is just the starting point; the scan moves this line from port to port. After a printer
    // is found on COM3, its Device() is the one COM3 is mapped to.
    tty_ = std::make_unique<TtySerialLine>(machine_->PortDevice("COM1"));
    line_ = std::make_unique<HookedLine>(*tty_);
    // The hook is copied here, so a test has to set beforeWrite_ before it calls Scan().
    line_->beforeWrite = beforeWrite_;
    port_ = std::make_unique<PrinterPort>(*line_);
    fp_ = std::make_unique<TFormFP>(*port_, operator_, terminate_);
    // The scan gets the printer object, whose traffic passes through the hooked line, and also the
    // bare line beneath it, where the device is changed.
    PortScan scan(*fp_, *tty_, *machine_, terminate_, report_);
    scan.ScanOnly(onlyPort_);
    return scan.ScanPorts();
  }

  // Returns a regular expression, not plain text. The clock is its only capturing group, since
  // kDetails uses non-capturing ones, so a caller finds the clock in match 1. The port name goes
  // in unescaped and must hold no special characters.
  static std::string FoundText(const std::string& port, const std::string& display) {
    return "Stampac je na portu: " + port +
           "\n\nVreme u Stampacu je:\n\n(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)" + "\n\nDisplay " + display +
           " Konektovan" + kDetails;
  }
  // regex_match has to cover the whole text, so an additional line in the box fails as well as a
  // missing one.
  static void ExpectFound(const Box& box, const std::string& port, const std::string& display = "JE") {
    EXPECT_FALSE(box.failure);
    EXPECT_TRUE(std::regex_match(box.text, std::regex(FoundText(port, display)))) << box.text;
  }

  ScanRig rig_;
  RecordingOperator operator_;
  TerminateRequest terminate_;
  RecordingReport report_;
  std::function<void(int)> beforeWrite_;
  std::string onlyPort_;
  // Declared in the order they are built on each other. Members are destroyed in reverse, so the
  // printer object goes first and the settings last.
  std::unique_ptr<MachineSettings> machine_;
  std::unique_ptr<TtySerialLine> tty_;
  std::unique_ptr<HookedLine> line_;
  std::unique_ptr<PrinterPort> port_;
  std::unique_ptr<TFormFP> fp_;
};

TEST_F(PortScanTest, PrinterOnCom3WithCom1AndCom2AbsentIsReportedAndItsPortStaysOpen) {
  SimulatedPrinter printer;
  rig_.Map("COM3", printer.Device());
  const ScanResult result = Scan();

  // The last number is the exchange's error code, 0 where there was no failed exchange. An absent
  // COM1 is entered once; compare the test below, where COM1 can be opened.
  const std::vector<PortAttempt> expected = {
      {"COM1", Outcome::Missing, 0}, {"COM2", Outcome::Missing, 0}, {"COM3", Outcome::Printer, 0}};
  EXPECT_EQ(result.attempts, expected) << Describe(result.attempts);
  ASSERT_EQ(report_.boxes.size(), 1u);
  ExpectFound(report_.boxes[0], "COM3");
  EXPECT_TRUE(result.Found());
  EXPECT_EQ(result.printerPort, "COM3");
  EXPECT_TRUE(tty_->IsOpen());
  EXPECT_EQ(tty_->Device(), printer.Device());
  EXPECT_EQ(CommandsSeen(printer, 62), 2) << "the probe and the display question";
  EXPECT_FALSE(terminate_.Requested());
}

TEST_F(PortScanTest, PrinterOnCom1IsAskedTwiceAndNamed) {
  SimulatedPrinter printer;
  rig_.Map("COM1", printer.Device());
  const ScanResult result = Scan();

  // A COM1 that can be opened is probed twice, even when the first probe already found the
  // printer, so it has two entries here.
  const std::vector<PortAttempt> expected = {{"COM1", Outcome::Printer, 0}, {"COM1", Outcome::Printer, 0}};
  EXPECT_EQ(result.attempts, expected) << Describe(result.attempts);
  ASSERT_EQ(report_.boxes.size(), 1u);
  ExpectFound(report_.boxes[0], "COM1");
  EXPECT_EQ(CommandsSeen(printer, 62), 3) << "two probes and the display question";
  EXPECT_TRUE(printer.Printed("retransmission").empty()) << "each question carried a sequence number of its own";
}

TEST_F(PortScanTest, ADeviceAnsweringWithSpoiledFramesGetsOneErrorBoxAndTheScanGoesOn) {
  SimulatedPrinter spoiled({"--corrupt-next", "4"});
  SimulatedPrinter printer;
  rig_.Map("COM2", spoiled.Device());
  rig_.Map("COM3", printer.Device());
  const ScanResult result = Scan();

  // Code 8 stands in the attempt and in the closing list, while the error box shows only the text.
  const std::vector<PortAttempt> expected = {
      {"COM1", Outcome::Missing, 0}, {"COM2", Outcome::Faulty, 8}, {"COM3", Outcome::Printer, 0}};
  EXPECT_EQ(result.attempts, expected) << Describe(result.attempts);
  ASSERT_EQ(report_.boxes.size(), 2u);
  EXPECT_EQ(report_.boxes[0], (Box{true, "Uredaj na portu: COM2\n\nGreska!\n\n" + kSpoiled}));
  ExpectFound(report_.boxes[1], "COM3");
}

TEST_F(PortScanTest, TheClosingReportListsEveryPortTriedWithWhatAnsweredThere) {
  SimulatedPrinter spoiled({"--corrupt-next", "4"});
  SimulatedPrinter switchedOff({"--power-off"});
  SimulatedPrinter printer;
  const std::string aFile = (rig_.Folder() / "notes.txt").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the scan meets it.
  std::ofstream(aFile) << "not a port\n";
  rig_.Map("COM1", aFile);
  rig_.Map("COM2", spoiled.Device());
  rig_.Map("COM3", switchedOff.Device());
  rig_.Map("COM5", printer.Device());
  const ScanResult result = Scan();

  EXPECT_EQ(result.printerPort, "COM5");
  // COM1 appears once here: a plain file can't be used as a port, so there is no second probe. The
  // total stays 12 although the scan stops at COM5.
  EXPECT_EQ(report_.probed,
            (std::vector<std::string>{"COM1 1/12", "COM2 2/12", "COM3 3/12", "COM4 4/12", "COM5 5/12"}));
  // Only the spoiled answer is listed with its error code; the silent port has none. COM6 to COM12
  // are missing because the printer was found before them.
  EXPECT_EQ(report_.closingList,
            "Provereni portovi:\n"
            "COM1 - nije serijski port\n"
            "COM2 - odgovara neispravno (greska 8)\n"
            "COM3 - ne odgovara\n"
            "COM4 - ne postoji\n"
            "COM5 - FP-550");
  // The findings themselves as before.
  ASSERT_EQ(report_.boxes.size(), 2u);
  ExpectFound(report_.boxes[1], "COM5");
}

TEST_F(PortScanTest, AUsableCom1IsAskedTwiceButListedOnce) {
  SimulatedPrinter switchedOff({"--power-off"});
  rig_.Map("COM1", switchedOff.Device());
  Scan();
  // Two probes of COM1 and one each of COM2 to COM12 make 13. Both COM1 entries carry 1/12, so the
  // position counts ports and not probes.
  ASSERT_EQ(report_.probed.size(), 13u);
  EXPECT_EQ(report_.probed.front(), "COM1 1/12");
  EXPECT_EQ(report_.probed[1], "COM1 1/12");
  EXPECT_EQ(report_.probed.back(), "COM12 12/12");
  EXPECT_EQ(report_.closingList.rfind("Provereni portovi:\nCOM1 - ne odgovara\nCOM2 - ne postoji\n", 0), 0u)
      << report_.closingList;
  // The heading is 18 characters long, so the proper COM1 entry begins with the line break at
  // index 18, and searching from 25 skips it. The blank after COM1 keeps COM10, COM11 and COM12
  // from matching.
  EXPECT_EQ(report_.closingList.find("\nCOM1 ", 25), std::string::npos) << report_.closingList;
}

TEST_F(PortScanTest, OneChosenPortIsAllThatIsAskedAndTheFoundPrinterIsDescribed) {
  struct Case {
    const char* name;
    std::vector<std::string> printerOptions;
    bool byPath;  // the device path, as under /dev/serial/by-id; else its COM name
    const char* fiscalised;
    int clockAhead;  // seconds
  };
  const Case cases[] = {
      {"by device path, clock an hour ahead", {"--clock-offset", "3600"}, true, "DA", 3600},
      {"by name, not fiscalised, clock behind", {"--not-fiscalised", "--clock-offset", "-75"}, false, "NE", -75},
  };
  // Each round starts both simulators anew and maps them again, so the request counts begin at
  // zero.
  for (const Case& c : cases) {
    SimulatedPrinter other;  // on COM1: never asked
    SimulatedPrinter printer(c.printerOptions);
    rig_.Map("COM1", other.Device());
    rig_.Map("COM7", printer.Device());
    // Chosen by path, the port keeps that path as its name in the attempts, the box and the list,
    // although the same device is also mapped as COM7.
    onlyPort_ = c.byPath ? printer.Device() : "COM7";
    // The report belongs to the fixture and would keep the first round's box, so the count of one
    // below would fail in the second round.
    report_ = RecordingReport();
    const ScanResult result = Scan();

    EXPECT_EQ(result.attempts, (std::vector<PortAttempt>{{onlyPort_, Outcome::Printer, 0}})) << c.name;
    EXPECT_EQ(report_.probed, std::vector<std::string>{onlyPort_ + " 1/1"}) << c.name;
    EXPECT_EQ(CommandsSeen(other, 62), 0) << c.name;
    ASSERT_EQ(report_.boxes.size(), 1u) << c.name;
    ExpectFound(report_.boxes[0], onlyPort_);
    std::smatch details;
    // The $ makes the clock difference the last line. Its sign is required in both directions, so
    // an hour ahead reads +3600, which std::stoi accepts.
    ASSERT_TRUE(
        std::regex_search(report_.boxes[0].text, details,
                          std::regex("\n\nFirmware: 2\\.00SR 21MAY08 1330 \\(AC2A\\)\nFiskalizovan: (DA|NE)\n"
                                     "Broj uredjaja: DT554412\nRazlika sata \\(stampac - racunar\\): ([-+]\\d+) s$")))
        << report_.boxes[0].text;
    EXPECT_EQ(details[1], c.fiscalised) << c.name;
    // The two seconds allow for the time that passes between the printer's answer and the look at
    // the computer's clock.
    EXPECT_NEAR(std::stoi(details[2]), c.clockAhead, 2) << c.name;
    EXPECT_EQ(report_.closingList, "Provereni portovi:\n" + onlyPort_ + " - FP-550") << c.name;
  }
}

TEST(PortNameTest, ChosenPortsAreComNamesOrDevicePaths) {
  // Small letters are accepted, and so is COM20: a port can be chosen by a number above 12, where
  // the full scan doesn't go. Numbering starts at 1, so COM0 is refused below.
  for (const char* good : {"COM1", "com12", "COM20", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"}) {
    EXPECT_TRUE(PortScan::IsPortName(good)) << good;
  }
  for (const char* bad : {"", "COM", "COM0", "ttyUSB0", "/", "--scan"}) EXPECT_FALSE(PortScan::IsPortName(bad)) << bad;
}

TEST_F(PortScanTest, NoPrinterAnywhereEndsWithTheLastExchangesText) {
  SimulatedPrinter switchedOff({"--power-off"});
  rig_.Map("COM5", switchedOff.Device());
  const ScanResult result = Scan();

  ASSERT_EQ(report_.boxes.size(), 1u);
  // The text comes from COM5, the only port with an exchange. The absent ports after it exchange
  // nothing, so they don't replace it.
  EXPECT_EQ(report_.boxes[0], (Box{true, "Ne postoji komunikacija!\n\n" + kNoAnswer}));
  EXPECT_FALSE(result.Found());
  ASSERT_EQ(result.attempts.size(), 12u) << Describe(result.attempts);
  // An absent COM1 takes one entry, so the index is the port number less one: COM5 is at 4.
  EXPECT_EQ(result.attempts[4], (PortAttempt{"COM5", Outcome::Silent, 3}));
  EXPECT_EQ(result.attempts.back().port, "COM12");
}

TEST_F(PortScanTest, NoPortAtAllGivesTheBareText) {
  const ScanResult result = Scan();
  ASSERT_EQ(report_.boxes.size(), 1u);
  EXPECT_EQ(report_.boxes[0], (Box{true, "Ne postoji komunikacija!\n\n"})) << "no exchange took place";
  EXPECT_EQ(result.attempts.size(), 12u) << "COM1 once, then COM2 to COM12";
}

TEST_F(PortScanTest, PortsAboveCom12AreNeverTried) {
  SimulatedPrinter printer;
  rig_.Map("COM13", printer.Device());
  const ScanResult result = Scan();
  EXPECT_FALSE(result.Found());
  for (const PortAttempt& attempt : result.attempts) EXPECT_NE(attempt.port, "COM13");
  // The simulator's record shows that not even a question was sent there, which the list of
  // attempts alone would not prove.
  EXPECT_TRUE(printer.Printed("request").empty());
}

TEST_F(PortScanTest, AnUnpluggedDisplayIsReportedAsNotConnected) {
  SimulatedPrinter printer({"--display-unplugged"});
  rig_.Map("COM2", printer.Device());
  Scan();
  ASSERT_EQ(report_.boxes.size(), 1u);
  ExpectFound(report_.boxes[0], "COM2", "NIJE");
}

TEST_F(PortScanTest, TheClockIsShownDayMonthYearWithLeadingZeros) {
  // The printer's clock at 05.03.2029 07:08:09 local time.
  std::tm wanted{};
  // std::tm counts years from 1900 and months from 0, so 2 means March.
  wanted.tm_year = 2029 - 1900;
  wanted.tm_mon = 2;
  wanted.tm_mday = 5;
  wanted.tm_hour = 7;
  wanted.tm_min = 8;
  wanted.tm_sec = 9;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  wanted.tm_isdst = -1;
  const std::time_t target = std::mktime(&wanted);
  // The offset is the distance from now to the wanted moment, so the simulated clock stands at the
  // target when it starts and runs on from there.
  SimulatedPrinter printer({"--clock-offset", std::to_string(target - std::time(nullptr))});
  rig_.Map("COM4", printer.Device());
  Scan();

  ASSERT_EQ(report_.boxes.size(), 1u);
  std::smatch clock;
  ASSERT_TRUE(std::regex_match(report_.boxes[0].text, clock, std::regex(FoundText("COM4", "JE"))))
      << report_.boxes[0].text;
  std::tm shown{};
  ASSERT_NE(::strptime(clock[1].str().c_str(), "%d.%m.%Y %H:%M:%S", &shown), nullptr) << clock[1];
  shown.tm_isdst = -1;
  // The clock has run on since the offset was worked out, so the shown time may be late by a few
  // seconds but not early.
  const double late = std::difftime(std::mktime(&shown), target);
  EXPECT_GE(late, 0) << clock[1];
  EXPECT_LE(late, 5) << clock[1];
  // The 14 characters stop after the hour. Minutes and seconds are left to the difference above,
  // because they move on while the test runs.
  EXPECT_EQ(clock[1].str().substr(0, 14), "05.03.2029 07:") << "two-digit day, month and hour";
}

TEST(ClockTextTest, TheClockReplyBecomesDayMonthYearHourMinuteSecond) {
  const struct {
    const char* reply;
    const char* shown;
  } cases[] = {
      {"05-03-09 17:45:30", "05.03.2009 17:45:30"},
      {"1-2-3 4:5:6", "01.02.2003 04:05:06"},
      {"31-12-99 23:59:59", "31.12.2099 23:59:59"},
      {"29-02-24 12:00:00", "29.02.2024 12:00:00"},
      // A reply that is no clock reads as the zero date-time, shown as the
      // link shows it.
      {"30-02-24 12:00:00", "30.12.1899 00:00:00"},
      {"", "30.12.1899 00:00:00"},
      {"garbage", "30.12.1899 00:00:00"},
  };
  for (const auto& c : cases) {
    // The reply goes through both steps used for a real printer: parsing, then formatting.
    // Two-digit years land in the 2000s, so 99 gives 2099, and 29-02-24 is kept because 2024 is a
    // leap year, while 30-02-24 falls back to the zero date.
    EXPECT_EQ(PortScan::FormatClock(TFormFP::ParseDateTime(c.reply)), c.shown) << c.reply;
  }
}

TEST_F(PortScanTest, BusyPortsAreNamedWhenNothingWasFound) {
  const struct {
    std::vector<std::string> busy;
    std::string silent;  // a port where nothing answers, or none
    std::string text;
  } cases[] = {
      {{"COM3"}, "", "Ne postoji komunikacija!\n\nPort COM3" + std::string(" je zauzet") + kBusyLineEnd},
      {{"COM1", "COM7"},
       "",
       "Ne postoji komunikacija!\n\nPortovi COM1, COM7 su zauzeti - drzi ih drugi program "
       "(na primer LINK - Brovinta)!"},
      {{"COM4"}, "COM2", "Ne postoji komunikacija!\n\n" + kNoAnswer + "\n\nPort COM4 je zauzet" + kBusyLineEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A rig of its own for each case, in place of the fixture's, so that ports mapped in one case
    // don't turn up in the next.
    ScanRig rig;
    std::vector<std::unique_ptr<SimulatedPrinter>> printers;
    // The link holds its printer's line for itself while it runs.
    std::vector<std::unique_ptr<TtySerialLine>> heldByTheLink;
    for (const std::string& port : c.busy) {
      printers.push_back(std::make_unique<SimulatedPrinter>());
      rig.Map(port, printers.back()->Device());
      // A second line on the same device, opened before the scan and kept open to the end of the
      // round. The scan's own attempt to open the port then finds it taken, although both are in
      // one process.
      heldByTheLink.push_back(std::make_unique<TtySerialLine>(printers.back()->Device()));
      heldByTheLink.back()->Open();
    }
    if (!c.silent.empty()) {
      // The vector is spelled out because make_unique can't deduce its type from a bare list in
      // braces.
      printers.push_back(std::make_unique<SimulatedPrinter>(std::vector<std::string>{"--power-off"}));
      rig.Map(c.silent, printers.back()->Device());
    }
    const MachineSettings machine = rig.Machine();
    TtySerialLine tty(machine.PortDevice("COM1"));
    PrinterPort port(tty);
    TerminateRequest terminate;
    RecordingOperator messages;
    TFormFP fp(port, messages, terminate);
    RecordingReport report;
    const ScanResult result = PortScan(fp, tty, machine, terminate, report).ScanPorts();

    ASSERT_EQ(report.boxes.size(), 1u);
    // Busy ports get no box during the scan; they are named together in the closing one. One port
    // takes the singular, several are joined with commas in the plural. In the third case the text
    // of the silent COM2 comes first, then the line on COM4.
    EXPECT_EQ(report.boxes[0], (Box{true, c.text}));
    for (const std::string& busy : c.busy) {
      bool seen = false;
      // COM1 may have more than one entry, so the attempts are searched for a match and not
      // addressed by index.
      for (const PortAttempt& a : result.attempts) seen = seen || (a.port == busy && a.outcome == Outcome::Busy);
      EXPECT_TRUE(seen) << busy << ": " << Describe(result.attempts);
    }
    // A busy printer must not have been disturbed by a question. The switched-off one records none
    // either.
    for (const auto& printer : printers) EXPECT_TRUE(printer->Printed("request").empty());
  }
}

TEST_F(PortScanTest, PortsThisUserMayNotOpenAreNamedWhenNothingWasFound) {
  // Root is not bound by file permissions, so the chmod below would not keep the port closed.
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  const std::string locked = (rig_.Folder() / "ttyLocked").string();
  std::ofstream(locked) << "";
  ::chmod(locked.c_str(), 0);
  // This is a plain file like the one listed as no serial port in an earlier test, but opening it
  // already fails for lack of permission, and that is what gets reported.
  rig_.Map("COM6", locked);
  Scan();
  ASSERT_EQ(report_.boxes.size(), 1u);
  EXPECT_EQ(report_.boxes[0].text,
            "Ne postoji komunikacija!\n\nNema dozvole za port COM6 - korisnik mora biti u grupi dialout!");
}

TEST_F(PortScanTest, APrinterLostDuringTheDisplayQuestionEndsTheToolWithItsText) {
  SimulatedPrinter printer;
  rig_.Map("COM2", printer.Device());
  // The probe of COM2 is the first write; the display question the second.
  beforeWrite_ = [&printer](int write) {
    // COM1 is absent and writes nothing, so write 2 is the display question. The power goes off
    // just before it is sent, after the probe has already found a printer.
    if (write == 2) printer.Control(R"({"power":"off"})");
  };
  const ScanResult result = Scan();

  // A printer that answered the probe and then fell silent counts as lost and not as found, and
  // its box names the port instead of saying that there is no communication.
  EXPECT_TRUE(result.printerLost);
  EXPECT_FALSE(result.Found());
  EXPECT_TRUE(terminate_.Requested()) << "the printer object asked the tool to end";
  ASSERT_EQ(report_.boxes.size(), 1u);
  EXPECT_EQ(report_.boxes[0], (Box{true, "Uredaj na portu: COM2\n\nGreska!\n\n" + kNoAnswer}));
}

TEST_F(PortScanTest, PaperOutDuringTheDisplayQuestionPromptsAndAsksAgain) {
  SimulatedPrinter printer;
  rig_.Map("COM2", printer.Device());
  beforeWrite_ = [&printer](int write) {
    if (write == 2) printer.Control(R"({"paper":"out"})");
  };
  // Puts the paper back while the operator is being prompted, so the question that follows the
  // prompt is answered.
  operator_.onPaperOut = [&printer] { printer.Control(R"({"paper":"in"})"); };
  const ScanResult result = Scan();

  EXPECT_EQ(operator_.paperPrompts, 1);
  EXPECT_TRUE(result.Found());
  ASSERT_EQ(report_.boxes.size(), 1u);
  ExpectFound(report_.boxes[0], "COM2");
  // The probe, the display question that met the missing paper, and its repetition make three.
  EXPECT_EQ(CommandsSeen(printer, 62), 3) << "the display question was asked again after the paper change";
}

}  // namespace
}  // namespace kalvento
