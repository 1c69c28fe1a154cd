// The printer object over a scripted line: exact request bytes, paper out,
// a lost printer, and how checks and readers read replies and report failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "PrinterFixture.h"

namespace kalvento {
namespace {

using testing::kDisplayMissing;
using testing::kIdle;
using testing::kNoPaper;
using testing::kRefused;
using testing::StatusWith;
using testing::TempInstall;
using Kind = ScriptedOperator::Kind;

// Expected middle part of the failure text for commands 48 and 102, between the title and the
// error line. It quotes 4719 whatever password is set, so the test that configures 1234 still
// expects this text unchanged.
constexpr const char* kPasswordHint =
    "\n\nVerovatno u stampacu sifra kasira NIJE '4719'!\n\nPozovite servisera da uradi reset i vrati sifru na "
    "'4719'!\n";

// Each test starts with a fresh link, an empty history and a clock fixed at 2009-03-14 08:05:09,
// which is why log and marker contents can be compared in full. Reply() and Lost() take the next
// sequence number when they are called, so they must be written in the order in which the commands
// will go out.
class PrinterObjectTest : public testing::PrinterFixture {};

TEST_F(PrinterObjectTest, OpenFiscalReceiptSendsOperatorPasswordAndTill) {
  Script({Reply(48, "1,15")});
  FP().OpenFiscalReceipt();
  ASSERT_EQ(line_.Writes().size(), 1U);
  const auto& frame = line_.Writes()[0];
  // "1;4719,1" is eight characters long. Looking at the raw frame pins the length byte, which the
  // parsed request no longer shows.
  EXPECT_EQ(frame[1], 0x2C);  // eight data bytes
  EXPECT_EQ(Requests()[0].data, "1;4719,1");
  EXPECT_EQ(FP().LastNumber, 48);
  // Reply fields are split at commas and counted from zero: in "1,15" field 0 is "1" and field 1
  // is "15".
  EXPECT_EQ(FP().CommandRecord.ReplyField(1), "15");
}

// The configured password must reach both commands that carry one, 48 and 102, each with its own
// separator after the operator number.
TEST_F(PrinterObjectTest, OperatorPasswordComesFromTheMachineSettings) {
  install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() + "\n[Printer]\nOperatorPassword=1234\n");
  // The password is taken in when the link is built, so the new settings need a rebuild. Build()
  // also sets the sequence back to its first value, so replies may only be scripted after it.
  Build();
  Script({Reply(48, "", kRefused), Reply(102)});
  try {
    FP().OpenFiscalReceipt();
    FAIL() << "a refused opening must throw";
  } catch (const FPCommandError& failure) {
    // The title keeps quoting the printer's factory password.
    EXPECT_EQ(std::string(failure.what()),
              std::string("Komanda 48 - Otvaranje racuna") + kPasswordHint + "\nGreska 100!\n\nStatus: 220000000000");
    // The status text leaves out bit 7, which the printer always sets: kRefused has first byte
    // 0xA2 (0x80 + 0x20 + 0x02) and is printed as 22, and the five idle bytes 0x80 are printed as
    // 00.
    EXPECT_EQ(failure.Error(), 100);
  }
  FP().SetOperatorName("Ana");
  EXPECT_EQ(Requests()[0].data, "1;1234,1");
  EXPECT_EQ(Requests()[1].data, "1,1234,Ana");
  // A refusal is an answer, so the link may carry on; a request to terminate is kept for a printer
  // that stays silent.
  EXPECT_FALSE(context_->Terminate().Requested());
}

// One value too short, one too long and one of the right length with a letter in it. The exception
// leaves Build() after the old link has been dropped, so context_ is empty here and FP() can't be
// used until a later Build() succeeds.
TEST_F(PrinterObjectTest, AnOperatorPasswordThatIsNotFourDigitsStopsTheStart) {
  for (const char* password : {"471", "47190", "47a9"}) {
    install_.SetMachine("[Kalvento]\nLocal_Install_Dir=" + install_.Root() +
                        "\n[Printer]\nOperatorPassword=" + password + "\n");
    EXPECT_THROW(Build(), FPSettingsError) << password;
  }
}

// The limit is applied before sending: X is the 24th letter, so YZ1234 never reaches the line. The
// second name is 12 characters and must go out as 12 bytes, one for each letter, though its UTF-8
// form is longer.
TEST_F(PrinterObjectTest, SetOperatorNameKeepsTheFirst24CharactersInTheAnsiCodePage) {
  Script({Reply(102), Reply(102)});
  FP().SetOperatorName("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");  // 30 characters
  FP().SetOperatorName("Đorđe Šćekić");
  EXPECT_EQ(Requests()[0].data, "1,4719,ABCDEFGHIJKLMNOPQRSTUVWX");
  // The literal is cut after \xF0 and \xE6 because the next letter is an e, which C++ would
  // otherwise read as a further hex digit of the escape.
  EXPECT_EQ(Requests()[1].data,
            "1,4719,\xD0or\xF0"
            "e \x8A\xE6"
            "ek\x69\xE6");
}

// A sale that meets paper out must look like one successful call to its caller: marker file,
// prompt, log line and resend all happen inside SellItem.
TEST_F(PrinterObjectTest, PaperOutPromptsThenResendsWithTheNextSequenceNumber) {
  const std::string marker = context_->Ini().GetFromFPDir() + "/NoPaper.err";
  // The folder has to be there before the sale for the marker to be found in it.
  std::filesystem::create_directories(context_->Ini().GetFromFPDir());
  bool markerBeforePrompt = false;
  // The marker is read from inside the prompt because its order matters: whoever watches the
  // folder must see it while the operator is still being asked. The callback holds references to
  // locals, which is fine as it runs only during SellItem below.
  Shown().OnShow = [&](const ScriptedOperator::Shown&) {
    markerBeforePrompt = TempInstall::ReadFile(marker) == "2009-03-14 08:05:09\r\n";
  };
  // The first reply carries the summary error bit as well as the paper bit. Paper out has to win,
  // or the sale would throw instead of prompting.
  Script({Reply(52, "", StatusWith({{0, 5}, {2, 0}})), Reply(52, "1250")});

  FP().SellItem("S1*2");

  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].sequence, 0x20);
  // The resend is a new command with its own number, not a repeat of the frame sent under 0x20.
  EXPECT_EQ(requests[1].sequence, 0x21);
  EXPECT_EQ(requests[1].command, 52);
  EXPECT_EQ(requests[1].data, "S1*2");
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].kind, Kind::PaperPrompt);
  // The caption number is 1000 plus the message number, so message 3 appears as 1003 and message 1
  // as 1001.
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 1003");
  EXPECT_EQ(Shown().History()[0].text, context_->Messages().GetMsg(3));
  EXPECT_TRUE(markerBeforePrompt);
  EXPECT_EQ(FP().CommandRecord.Reply, "1250");
  const std::string log = TempInstall::ReadFile(install_.Path("Logs/LINK_log.txt"));
  // Comparing the whole file also proves that the successful resend logs nothing.
  EXPECT_EQ(log,
            "2009-03-14 08:05:09 Nestalo je papira na BON-u ili JOURNAL-u! Preporuka: 1. ZAMENITE PAPIR! 2. VRATITE "
            "POLUGU! 3. ZATVORITE POKLOPAC! Pritisnite OK kada ga zamenite\n");
}

// Each answer is judged afresh, including the answer to a resend. Two paper-outs give two prompts
// and two resends; the third answer is a plain refusal, which ends the loop with an exception and
// without another prompt. kNoPaper has no summary bit, so the paper bit alone is enough to prompt.
TEST_F(PrinterObjectTest, PaperOutPromptsUntilThePaperIsBackThenOtherFailuresStillThrow) {
  Script({Reply(56, "", kNoPaper), Reply(56, "", kNoPaper), Reply(56, "", kRefused)});
  EXPECT_THROW(FP().CloseFiscalReceipt(), FPCommandError);
  EXPECT_EQ(Shown().History().size(), 2U);
  EXPECT_EQ(Requests().size(), 3U);
  EXPECT_FALSE(context_->Terminate().Requested());
}

// Lost() scripts four silences for one command, so the exception comes only after all attempts
// have failed. With no reply there are no status bytes to report and the text ends in zeros. The
// operation shows nothing itself: the caller gets the text, and the terminate request is set
// beside it.
TEST_F(PrinterObjectTest, LostPrinterDuringCloseThrowsItsTextAndAsksToTerminate) {
  Script(Lost());
  try {
    FP().CloseFiscalReceipt();
    FAIL() << "a lost printer must throw";
  } catch (const FPCommandError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Komanda 56 - Zatvaranje racuna\nStampac se ne javlja - proverite stampac i kabl!\n\nStatus: "
              "000000000000");
    EXPECT_EQ(failure.Error(), 3);
  }
  EXPECT_TRUE(context_->Terminate().Requested());
  EXPECT_TRUE(Shown().History().empty());
}

// The probe asks only whether something answers, so even a refused command 62 counts as present.
// When nothing answers it does both: it shows message 1 and throws, this time without a "Komanda"
// title in front of the text.
TEST_F(PrinterObjectTest, ProbePrinterReportsOnlyALostPrinter) {
  Script({Reply(62, "", kRefused)});
  EXPECT_NO_THROW(FP().ProbePrinter());
  EXPECT_FALSE(context_->Terminate().Requested());

  Script(Lost());
  try {
    FP().ProbePrinter();
    FAIL() << "a lost printer must throw";
  } catch (const FPCommandError& failure) {
    EXPECT_EQ(std::string(failure.what()), "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000");
  }
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 1001");
  EXPECT_EQ(Shown().History()[0].text, context_->Messages().GetMsg(1));
  EXPECT_TRUE(context_->Terminate().Requested());
}

// Readers swallow the failure and return a default, here nine zeros, so a caller can't tell a lost
// printer from one with no groups by the value alone. The second loss must add nothing to the
// history.
TEST_F(PrinterObjectTest, GetTaxGroupsAfterALostPrinterTellsTheLostPrinterOnceAndGivesNoGroups) {
  Script(Lost());
  EXPECT_EQ(FP().GetTaxGroups(), "000000000");
  Script(Lost());
  EXPECT_EQ(FP().GetTaxGroups(), "000000000");
  // Message 1, as at the first contact, and once however many readers find
  // the printer lost.
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].kind, Kind::Important);
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 1001");
  EXPECT_EQ(Shown().History()[0].text, context_->Messages().GetMsg(1));
  EXPECT_TRUE(context_->Terminate().Requested());
  // The whole message on the log's one line.
  EXPECT_EQ(TempInstall::ReadFile(install_.Path("Logs/LINK_log.txt")),
            "2009-03-14 08:05:09 Prekid komunikacije sa FP-550! Program ce biti prekinut! Preporuka: 1. Proverite "
            "sve kablove 2. Proverite da li svetli zelena lampica na FP-550 3. Proverite da li svetli L1 lampica na "
            "GPRS modemu\n");

  // The terminate request doesn't block later commands. The two lost reads used up 0x20 and 0x21,
  // so this reply carries 0x22; the groups are its second field.
  Script({Reply(83, "02,110000000,0,10,20,0,0,0,0,0,0")});
  EXPECT_EQ(FP().GetTaxGroups(), "110000000");
}

// A refusal differs from a loss in three ways: the caption is 9999, the shown text is the failure
// itself, and no termination is requested.
TEST_F(PrinterObjectTest, AReaderRefusedShowsTheWholeFailureAndLogsItOnOneLine) {
  Script({Reply(83, "", kRefused)});
  EXPECT_EQ(FP().GetTaxGroups(), "000000000");
  ASSERT_EQ(Shown().History().size(), 1U);
  EXPECT_EQ(Shown().History()[0].caption, "MSG - 9999");
  EXPECT_EQ(Shown().History()[0].text, "Komanda 83\nGreska 100!\n\nStatus: 220000000000");
  EXPECT_FALSE(context_->Terminate().Requested());
  // Each run of line breaks becomes one space in the log, so the blank line before "Status" leaves
  // no double space.
  EXPECT_EQ(TempInstall::ReadFile(install_.Path("Logs/LINK_log.txt")),
            "2009-03-14 08:05:09 Komanda 83 Greska 100! Status: 220000000000\n");
}

// The answer comes from status byte 0, bit 3, whether or not the command failed. The date text is
// the same in each reply to show that it plays no part. True is therefore also the answer of a
// silent printer and doesn't prove that a display is there.
TEST_F(PrinterObjectTest, IsDisplayConnectedReadsTheDisplayBitAndShowsNothing) {
  Script({Reply(62, "05-03-09 17:45:30", kDisplayMissing), Reply(62, "05-03-09 17:45:30", StatusWith({{0, 3}})),
          Reply(62, "05-03-09 17:45:30")});
  EXPECT_FALSE(FP().IsDisplayConnected());  // code 97
  EXPECT_FALSE(FP().IsDisplayConnected());  // the bit alone fails nothing
  EXPECT_TRUE(FP().IsDisplayConnected());
  Script(Lost());
  EXPECT_TRUE(FP().IsDisplayConnected());  // no reply: every bit is clear
  EXPECT_TRUE(Shown().History().empty());
}

// "2.00SR 21MAY08 1330,AC2A" is exactly 24 characters, so the comparison takes in the comma and
// the four characters after it, and whatever follows is ignored. A reply shorter than that fails
// even if it begins like an accepted one, as "1.22SR" does. The rejection message quotes the same
// 24 characters at most.
TEST_F(PrinterObjectTest, CheckFirmwareComparesTheFirst24Characters) {
  const struct {
    const char* reply;
    bool accepted;
    const char* shown;
  } cases[] = {
      {"2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234", true, nullptr},
      {"1.22SR 09NOV03 1230,BB78", true, nullptr},
      {"1.50SR 26JUL04 1000,BA46,x", true, nullptr},
      {"2.01SR 21MAY08 1330,AC2A,00000000", false, "Pogresan firmware: 2.01SR 21MAY08 1330,AC2A"},
      {"1.22SR", false, "Pogresan firmware: 1.22SR"},
  };
  for (const auto& c : cases) {
    // The history adds up over the cases, and each case checks its own entries only.
    Shown().Clear();
    Script({Reply(90, c.reply)});
    EXPECT_EQ(FP().CheckFirmware(), c.accepted) << c.reply;
    if (c.shown == nullptr) {
      EXPECT_TRUE(Shown().History().empty()) << c.reply;
    } else {
      ASSERT_EQ(Shown().History().size(), 1U) << c.reply;
      EXPECT_EQ(Shown().History()[0].text, c.shown);
    }
    EXPECT_EQ(Requests().back().data, "1");
  }
  // A refused read is also a "no", but the operator sees the command's failure and not a
  // wrong-firmware message built from an empty reply.
  Shown().Clear();
  Script({Reply(90, "", kRefused)});
  EXPECT_FALSE(FP().CheckFirmware());
  EXPECT_EQ(Shown().History().at(0).text, "Komanda 90\nGreska 100!\n\nStatus: 220000000000");
}

// The reply is day-month-year with 2000 added to the year, and single digits are accepted.
// Anything that isn't a real date and time gives zeros in all six fields: 29 February passes for
// 2008, a leap year, and fails for 2009.
TEST_F(PrinterObjectTest, GetDateTimeReadsTheClockReply) {
  const struct {
    const char* reply;
    LocalTime expected;
  } cases[] = {
      {"05-03-09 17:45:30", {2009, 3, 5, 17, 45, 30, 0}},
      {"5-3-9 7:5:3", {2009, 3, 5, 7, 5, 3, 0}},
      {"29-02-08 00:00:00", {2008, 2, 29, 0, 0, 0, 0}},
      {"29-02-09 00:00:00", {}},  // no such day
      {"05-13-09 10:00:00", {}},
      {"05-03-09 24:00:00", {}},
      {"05-03-09 17:45", {}},  // five numbers
      {"", {}},
  };
  for (const auto& c : cases) {
    Script({Reply(62, c.reply)});
    const LocalTime t = FP().GetDateTime();
    // Only the six fields that the reply can carry are compared. std::tie binds to named objects,
    // hence the local t.
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second),
              std::tie(c.expected.year, c.expected.month, c.expected.day, c.expected.hour, c.expected.minute,
                       c.expected.second))
        << '"' << c.reply << '"';
  }
  // A malformed clock text is silent; only the failed command below reaches the operator.
  EXPECT_TRUE(Shown().History().empty());
  Script(Lost());
  EXPECT_EQ(FP().GetDateTime().year, 0);
  EXPECT_EQ(Shown().History().size(), 1U);
}

// The two bits have opposite senses: byte 0 bit 2 set means the clock is not set, while byte 5 bit
// 3 set means fiscalized. Each pair of replies has the same text, so the difference can come from
// the status alone.
TEST_F(PrinterObjectTest, CheckDateTimeSetAndIsFiscalizedReadTheirStatusBits) {
  Script({Reply(62, "05-03-09 17:45:30", StatusWith({{0, 2}})), Reply(62, "05-03-09 17:45:30"),
          Reply(90, "2.00SR 21MAY08 1330,AC2A", StatusWith({{5, 3}})), Reply(90, "2.00SR 21MAY08 1330,AC2A")});
  EXPECT_FALSE(FP().CheckDateTimeSet());
  EXPECT_EQ(Shown().History().at(0).text, "FP Date and Time has not been set!\n\nCall fiscal service!");
  EXPECT_TRUE(FP().CheckDateTimeSet());
  EXPECT_TRUE(FP().IsFiscalized());
  EXPECT_FALSE(FP().IsFiscalized());
  // The single entry is the clock warning: being unfiscalized is a plain answer and shows nothing.
  EXPECT_EQ(Shown().History().size(), 1U);
}

// Command 76 gives a leading flag, the item count, and the amount and paid sum in hundredths, so
// 1250 reads as 12.50. Flag 0 is state 1 if the rest is zero and state 2 if anything isn't, even a
// paid sum of 5 alone. Flag 1 needs command 103 as well and leads to state 3 or 4. An unknown flag
// such as 2 gives 0 without a message.
TEST_F(PrinterObjectTest, GetReceiptStateFromCommands76And103) {
  const struct {
    const char* status76;
    const char* info103;  // nullptr: command 103 must not be sent
    int state;
    int items;
    const char* amount;
    const char* paid;
  } cases[] = {
      {"0,0,0,0", nullptr, 1, 0, "0.00", "0.00"}, {"0,3,1250,1250", nullptr, 2, 3, "12.50", "12.50"},
      {"0,0,0,5", nullptr, 2, 0, "0.00", "0.05"}, {"1,2,300,0", "1,0", 3, 2, "3.00", "0.00"},
      {"1,2,300,100", "0", 4, 2, "3.00", "1.00"}, {"2,0,0,0", nullptr, 0, 0, "0.00", "0.00"},
  };
  for (const auto& c : cases) {
    std::vector<testing::Answer> answers{Reply(76, c.status76)};
    if (c.info103 != nullptr) answers.push_back(Reply(103, c.info103));
    Script(std::move(answers));
    // The recorded requests run on from case to case, so this count marks where the present case
    // begins.
    const std::size_t before = Requests().size();
    EXPECT_EQ(FP().GetReceiptState(), c.state) << c.status76;
    EXPECT_EQ(FP().ReceiptItems, c.items) << c.status76;
    EXPECT_EQ(FP().ReceiptAmount.Format(2), c.amount) << c.status76;
    EXPECT_EQ(FP().ReceiptPaid.Format(2), c.paid) << c.status76;
    const auto requests = Requests();
    EXPECT_EQ(requests.size() - before, c.info103 != nullptr ? 2U : 1U) << c.status76;
    EXPECT_EQ(requests[before].data, "T");
  }
  Script({Reply(76, "0,0,0,0")});
  EXPECT_TRUE(FP().IsReceiptIdle());
  EXPECT_TRUE(Shown().History().empty());
}

// State 0 covers a refusal of either command, so a good answer to 76 is not enough when 103 then
// fails. A number that can't be read is treated differently and throws: "12x" is rejected here,
// though ReplyInt would take 12 from it.
TEST_F(PrinterObjectTest, GetReceiptStateFailures) {
  Script({Reply(76, "", kRefused)});
  EXPECT_EQ(FP().GetReceiptState(), 0);
  EXPECT_EQ(Shown().History().at(0).text, "Komanda 76\nGreska 100!\n\nStatus: 220000000000");

  Script({Reply(76, "1,1,100,0"), Reply(103, "", kRefused)});
  EXPECT_EQ(FP().GetReceiptState(), 0);
  // The history isn't cleared in between, so the second failure is at index 1.
  EXPECT_EQ(Shown().History().at(1).text, "Komanda 103\nGreska 100!\n\nStatus: 220000000000");

  Script({Reply(76, "0,1,12x,0")});
  EXPECT_THROW(FP().GetReceiptState(), FPReplyError);
}

// The replies are used up strictly in the order of the calls below, so moving a call means moving
// its reply. The device number is field 4 of the diagnostics reply, the article count is field 2
// of the article reply, and the tax number is the first nine of ten characters.
TEST_F(PrinterObjectTest, ReadersTakeTheirReplyFields) {
  Script({Reply(90, "2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234"),
          Reply(90, "2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234"), Reply(99, "1012345678"),
          Reply(107, "3000,32,17"), Reply(107, "3000,32"), Reply(99, "", kRefused), Reply(107, "", kRefused),
          Reply(90, "", kRefused), Reply(90, "", kRefused)});
  EXPECT_EQ(FP().GetFirmware(), "2.00SR 21MAY08 1330,AC2A");
  EXPECT_EQ(FP().GetDeviceNumber(), "DT554412");
  EXPECT_EQ(FP().GetTaxNumber(), "101234567");
  EXPECT_EQ(FP().GetArticleCount(), 17);
  // A missing third field reads as 0, which must stay distinct from the -1 that a refused command
  // gives below.
  EXPECT_EQ(FP().GetArticleCount(), 0);  // a field without digits
  EXPECT_TRUE(Shown().History().empty());
  EXPECT_EQ(FP().GetTaxNumber(), "");
  EXPECT_EQ(FP().GetArticleCount(), -1);
  EXPECT_EQ(FP().GetDeviceNumber(), "");
  EXPECT_EQ(Shown().History().size(), 3U);
  EXPECT_THROW(FP().GetFirmware(), FPCommandError);  // the one reader that lets it pass
  EXPECT_EQ(Shown().History().size(), 3U);
  EXPECT_EQ(Requests()[3].data, "I");
}

// Padding goes between the two texts: 6 and 5 characters leave 19 spaces. Texts that fill or
// exceed 30 are joined with no space, so the result can be longer than a line. "Čaša" takes 6
// bytes but counts as 4, leaving 25 spaces.
TEST(PrinterObjectText, FormatTextLineFillsThirtyColumnsAndCutsNothing) {
  const struct {
    std::string left, right, expected;
  } cases[] = {
      {"Gotovo", "12.50", "Gotovo" + std::string(19, ' ') + "12.50"},
      {std::string(20, 'L'), std::string(15, 'R'), std::string(20, 'L') + std::string(15, 'R')},
      {std::string(15, 'L'), std::string(15, 'R'), std::string(15, 'L') + std::string(15, 'R')},
      {"", "", std::string(30, ' ')},
      {"Čaša", "1", "Čaša" + std::string(25, ' ') + "1"},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(TFormFP::FormatTextLine(c.left, c.right), c.expected) << c.left;
}

TEST(PrinterObjectText, TaxGroupLettersAreTheRawCyrillicBytes) {
  const unsigned char expected[] = {0xC0, 0xC3, 0xC4, 0x80, 0xC5, 0xC6, 0xC8, 0xA3, 0xCA};
  // The cast is needed because char may be signed, in which case a byte such as 0xC0 would compare
  // as negative.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<unsigned char>(TFormFP::TaxGroupLetter(i)), expected[i]) << i;
  // An index outside 0 to 8 gives a plain ASCII E, which is a different byte from any in the
  // table.
  for (const int outside : {-1, 9, 100}) EXPECT_EQ(TFormFP::TaxGroupLetter(outside), 'E') << outside;
}

// An optional sign and then digits are read up to the first other character. A leading space
// already stops the reading, so " 5" gives 0, and a value too large for int is held at its maximum
// rather than wrapping.
TEST(PrinterObjectText, ReplyIntegersReadLeadingDigits) {
  const struct {
    const char* field;
    int expected;
  } cases[] = {{"17", 17}, {"-3", -3}, {"+4", 4}, {"12abc", 12},
               {"abc", 0}, {"", 0},    {" 5", 0}, {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(TFormFP::ReplyInt(c.field), c.expected) << c.field;
}

}  // namespace
}  // namespace kalvento
