// The command record around the exchange: status rules, operator texts,
// reply fields and the printer log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "P00_fpcommand.h"
#include "PrinterReplies.h"

namespace kalvento {
namespace {

using testing::ReplyFrame;
using testing::ScriptedSerialLine;
using testing::Whole;
using Status = std::array<std::uint8_t, 6>;

// A fresh port numbers its first command 0x20, and a scripted reply has to carry the same sequence
// byte to be accepted.
constexpr std::uint8_t kFirstSeq = 0x20;

// Status bytes as sent: bit 7 always set, then the bits named.
constexpr std::uint8_t kSummaryError = 0x80 | 0x20;    // byte 0 bit 5
// Together with the summary bit this makes 0xA8, which a record stores as 0x28 because it keeps
// only the low six bits.
constexpr std::uint8_t kDisplayMissing = 0x80 | 0x08;  // byte 0 bit 3
constexpr std::uint8_t kNoPaper = 0x80 | 0x01;         // byte 2 bit 0
constexpr std::uint8_t kNoJournal = 0x80 | 0x04;       // byte 2 bit 2

// The status is given as wire bytes, so bit 7 is set in each of them. The record drops that bit
// before the rules look at the rest.
struct StatusCase {
  const char* name;
  Status sent;
  int expectedError;
};

class StatusRules : public ::testing::TestWithParam<StatusCase> {};

// Each row sends a well-formed reply, so the exchange itself succeeds and a nonzero code can only
// come from the status bytes. The reply text must survive such a code, unlike after a transport
// failure, which empties it.
TEST_P(StatusRules, TurnAGoodReplyIntoACode) {
  ScriptedSerialLine line;
  PrinterPort port(line);
  FPCommand00 record(port);
  line.Script({Whole(ReplyFrame(kFirstSeq, 48, "12,345", GetParam().sent))});

  record.Execute(48, "1;4719,1");

  EXPECT_EQ(record.Error, GetParam().expectedError);
  EXPECT_EQ(record.Reply, "12,345") << "a status code keeps the reply";
}

// The rows pin down which bits count and which code wins. Paper out gives 99 with or without the
// summary bit, and the journal bit turns that into 98 but means nothing by itself. A missing
// display needs the summary bit to become 97, and the summary bit with no known cause gives 100.
// In NoJournalBeatsDisplayAndSummary byte 0 is 0xA8 and byte 2 is 0x85, so 97, 98 and 100 all have
// their bits set and 98 wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRules,
    ::testing::Values(
        StatusCase{"NothingSet", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 0},
        StatusCase{"NoPaper", {kSummaryError, 0x80, kNoPaper, 0x80, 0x80, 0x80}, 99},
        StatusCase{"NoPaperWithoutSummaryBit", {0x80, 0x80, kNoPaper, 0x80, 0x80, 0x80}, 99},
        StatusCase{"NoJournalBeatsDisplayAndSummary",
                   {kSummaryError | kDisplayMissing, 0x80, kNoPaper | kNoJournal, 0x80, 0x80, 0x80},
                   98},
        StatusCase{"JournalBitAloneIsNotPaperOut", {0x80, 0x80, kNoJournal, 0x80, 0x80, 0x80}, 0},
        StatusCase{"DisplayMissingWithSummary", {kSummaryError | kDisplayMissing, 0x80, 0x80, 0x80, 0x80, 0x80}, 97},
        StatusCase{"DisplayMissingAlone", {kDisplayMissing, 0x80, 0x80, 0x80, 0x80, 0x80}, 0},
        StatusCase{"SummaryAlone", {kSummaryError | 0x02, 0x80, 0x80, 0x80, 0x80, 0x80}, 100},
        StatusCase{"OtherBitsAlone", {0x80 | 0x04, 0xBF, 0x80 | 0x2A, 0xBF, 0xBF, 0xBF}, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The fields are copied straight into a record with no exchange, so the status is in its stored
// form, without bit 7.
struct TextCase {
  int error;
  int command;
  std::uint8_t length;
  Status status;
  std::string expected;
};

// The text depends on more than the code: code 1 quotes Command and code 6 quotes Length, where
// 0x1F is printed as 31. The status follows as two hex digits per byte, so {0x28, 0, 0, 0, 0,
// 0x08} ends as 280000000008. Code 0 gives an empty text even when status bits are set.
TEST(ErrorText, GivesTheOperatorsTextWithTheStatus) {
  const Status none{};
  const Status noPaper{0x20, 0, 0x01, 0, 0, 0};
  const Status display{0x28, 0, 0, 0, 0, 0x08};
  const TextCase cases[] = {
      {0, 62, 0, noPaper, ""},
      {1, 128, 0, none, "Zadata komanda (128) je van opsega!\n\nStatus: 000000000000"},
      {2, 42, 0, none, "Zadato previse podataka!\n\nStatus: 000000000000"},
      {3, 62, 0, none, "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000"},
      {4, 62, 0, none, "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"},
      {5, 62, 0, none, "Stampac je prestao da se javlja - proverite stampac i kabl!\n\nStatus: 000000000000"},
      {6, 62, 0x1F, none, "Stampac je vratio duzinu 31 - van opsega!\n\nStatus: 000000000000"},
      {7, 62, 0, none, "Stampac je prestao da se javlja - proverite stampac i kabl!\n\nStatus: 000000000000"},
      {8, 62, 0, none, "Stampac vraca nekonzistentne podatke!\n\nStatus: 000000000000"},
      {97, 48, 0, display, "Povezite Display za kupca sa Stampacem!\n\nStatus: 280000000008"},
      {98, 48, 0, noPaper, "Nema JOURNAL papira!\n\nStatus: 200001000000"},
      {99, 48, 0, noPaper, "Nema BON papira!\n\nStatus: 200001000000"},
      {100, 48, 0, Status{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}, "Greska 100!\n\nStatus: 3F3F3F3F3F3F"},
      {42, 48, 0, none, "Nepoznata greska (42)!\n\nStatus: 000000000000"},
      {-1, 48, 0, none, "Nepoznata greska (-1)!\n\nStatus: 000000000000"},
  };
  ScriptedSerialLine line;
  PrinterPort port(line);
  FPCommand00 record(port);
  // One record serves all rows, so each call has to replace the text left by the row before it.
  for (const TextCase& c : cases) {
    record.Error = c.error;
    record.Command = c.command;
    record.Length = c.length;
    record.Status = c.status;
    EXPECT_EQ(record.ErrorText(), c.expected) << "code " << c.error;
    // ErrorText also stores its result in Message, so this check has to come after the call above.
    EXPECT_EQ(record.Message, c.expected) << "code " << c.error;
  }
}

// Here the length comes from the line. A length byte below 0x20 ends the command at once, and
// Length must still hold the 0x1F for the text to name it.
TEST(ErrorText, ForAnOutOfRangeLengthByteNamesIt) {
  ScriptedSerialLine line;
  PrinterPort port(line);
  FPCommand00 record(port);
  line.Script({Whole({0x01, 0x1F})});

  record.Execute(62, "");

  EXPECT_EQ(record.Error, 6);
  EXPECT_EQ(record.ErrorText(), "Stampac je vratio duzinu 31 - van opsega!\n\nStatus: 000000000000");
}

// Fields count from 0, and an index that is negative or past the end gives an empty string instead
// of failing.
TEST(ReplyField, SplitsTheReplyAtCommas) {
  ScriptedSerialLine line;
  PrinterPort port(line);
  FPCommand00 record(port);

  record.Reply = "1.50SR 26JUL04 1000,BA46";
  EXPECT_EQ(record.ReplyField(0), "1.50SR 26JUL04 1000");
  EXPECT_EQ(record.ReplyField(1), "BA46");
  EXPECT_EQ(record.ReplyField(2), "");
  EXPECT_EQ(record.ReplyField(20), "");
  EXPECT_EQ(record.ReplyField(-1), "");

  // There are 22 values but only 20 fields, 0 to 19. Splitting stops at field 19, which keeps its
  // commas, so index 20 is empty although the reply has more values.
  record.Reply = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21";
  EXPECT_EQ(record.ReplyField(18), "18");
  EXPECT_EQ(record.ReplyField(19), "19,20,21") << "the last field keeps the rest";
  EXPECT_EQ(record.ReplyField(20), "");

  // A leading comma makes field 0 empty and a trailing one makes field 2 empty. The caller cannot
  // tell such a field from one that does not exist.
  record.Reply = ",x,";
  EXPECT_EQ(record.ReplyField(0), "");
  EXPECT_EQ(record.ReplyField(1), "x");
  EXPECT_EQ(record.ReplyField(2), "");
}

// The fields must follow the current Reply. The second command gets no answer, which empties
// Reply, so a field kept from the first command would show up here.
TEST(ReplyField, FollowsTheLatestReply) {
  ScriptedSerialLine line;
  PrinterPort port(line);
  FPCommand00 record(port);
  line.Script({Whole(ReplyFrame(0x20, 90, "2.00SR 21MAY08 1330,AC2A,00000000,0,DT554412,55441234"))});

  record.Execute(90, "1");
  EXPECT_EQ(record.ReplyField(4), "DT554412");

  record.Execute(90, "1");  // silent printer
  EXPECT_EQ(record.ReplyField(0), "");
}

// The member order matters: record_ is built from port_ and clock_, and port_ from line_, so those
// must be declared first.
class PrinterLogLine : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and anything left by an earlier run is
  // removed. The Logs folder is not created here, so the log has to make it when it writes.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("kalvento-printerlog-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    record_.PrinterLog.FileName = (folder_ / "Logs/FP550_log.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A log that does not exist reads as an empty string.
  std::string LogContents() const {
    std::ifstream in(record_.PrinterLog.FileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  // The last value, 120, does not appear in the expected log lines, whose time stops at whole
  // seconds.
  FixedClock clock_{LocalTime{2024, 7, 26, 10, 30, 5, 120}};
  ScriptedSerialLine line_;
  PrinterPort port_{line_};
  FPCommand00 record_{port_, clock_};
};

// The first entry has a good reply with status byte 0x81, paper out, hence e=99. Its s is the
// sequence byte in decimal and its l is the reply's length byte, 43 plus 2 data bytes. With no
// reply, l is the request's own length byte: 36 for no data, and 36 + 21 = 57 for the last
// command. The masked field stands after the semicolon in command 48 and after the first comma in
// command 102.
TEST_F(PrinterLogLine, RecordsAFailedCommand) {
  line_.Script({Whole(ReplyFrame(0x20, 48, "12", {0xA0, 0x80, 0x81, 0x80, 0x80, 0x80}))});
  record_.Execute(48, "1;4719,1");

  record_.Execute(62, "");                        // silent printer
  record_.Execute(102, "1,4719,Petar Petrovic");  // silent printer

  // The operator password never reaches the log.
  EXPECT_EQ(LogContents(),
            "2024-07-26 10:30:05 ; 200001000000 ; S=48 \"1;****,1\"; R=48 \"12\"; e=99; s=32; l=45\n"
            "2024-07-26 10:30:05 ; 000000000000 ; S=62 \"\"; R=62 \"\"; e=3; s=33; l=36\n"
            "2024-07-26 10:30:05 ; 000000000000 ; S=102 \"1,****,Petar Petrovic\"; R=102 \"\"; e=3; s=34; l=57\n");
}

// Two separate exemptions are tested: a command that succeeds, and command 39 even when it fails.
// The log file must not even be created.
TEST_F(PrinterLogLine, LeavesOutSuccessAndCommand39) {
  line_.Script({Whole(ReplyFrame(0x20, 62))});
  record_.Execute(62, "");
  EXPECT_EQ(record_.Error, 0);

  record_.Execute(39, "");  // silent printer
  EXPECT_EQ(record_.Error, 3);

  EXPECT_FALSE(std::filesystem::exists(record_.PrinterLog.FileName));
}

}  // namespace
}  // namespace kalvento
