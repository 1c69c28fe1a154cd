// The command files the menu writes and the answers it takes, on a real
// folder: names, content bytes as the link reads them, names that must not
// repeat, and the order and deletion of answers.
#include "CommandExchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "CodePage.h"
#include "CommaText.h"
#include "MenuError.h"
#include "MenuTestSupport.h"

namespace kalvento::test {
namespace {

// The date is the same for all moments, which does no harm because a command id is built from the
// time of day alone.
LocalTime At(int hour, int minute, int second, int millisecond) {
  LocalTime time{2009, 3, 5, hour, minute, second, millisecond};
  return time;
}

// Shows the given moments one per call, then stays at the last.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::vector<LocalTime> moments) : moments_(std::move(moments)) {}
  LocalTime Now() const override {
    // The index is held at the last element, so any number of further calls is answered. At least
    // one moment is needed, since size() - 1 wraps around for an empty list.
    const LocalTime now = moments_[std::min(next_, moments_.size() - 1)];
    ++next_;
    return now;
  }

 private:
  std::vector<LocalTime> moments_;
  // Clock::Now() is const, yet each call has to move on to the next moment.
  mutable std::size_t next_ = 0;
};

TEST(CommandLineTest, ParameterIsQuotedOnlyWhenTheLinkWouldSplitItAndReadsBackWhole) {
  struct Case {
    int code;
    std::string parameter;
    std::string line;
  };
  // A space, a tab, a comma or a quote brings on quoting; plain digits and the dash in a period do
  // not. Quotes inside are doubled, so a lone quote becomes four: the opening one, the doubled one
  // and the closing one. An empty parameter still leaves its comma.
  const Case cases[] = {
      {80, "", "80,\r\n"},
      {30, "10", "30,10\r\n"},
      {10, "DRAVIKON 0123456789*", "10,\"DRAVIKON 0123456789*\"\r\n"},
      {999, "a,b", "999,\"a,b\"\r\n"},
      {999, "reci \"da\"", "999,\"reci \"\"da\"\"\"\r\n"},
      {999, "\"", "999,\"\"\"\"\r\n"},
      {157, "tab\there", "157,\"tab\there\"\r\n"},
      {100, "010208-290208", "100,010208-290208\r\n"},
  };
  for (const Case& c : cases) {
    const std::string line = CommandLine(c.code, c.parameter);
    EXPECT_EQ(line, c.line) << c.parameter;
    // The two bytes cut off are the CR and LF. The rest must come back as exactly two values, even
    // for "80,", whose second value is empty.
    const auto values = ReadCommaText(line.substr(0, line.size() - 2));
    ASSERT_EQ(values.size(), 2u) << line;
    EXPECT_EQ(values[0], std::to_string(c.code));
    EXPECT_EQ(values[1], c.parameter);
  }
}

TEST(CommandIdTest, NineDigitsOfTheTimeOfDay) {
  // Hours, minutes and seconds take two digits each and milliseconds three, filled with zeros.
  // Without the filling, ids would differ in length and different times could give the same
  // digits.
  EXPECT_EQ(CommandId(At(14, 30, 5, 123)), "143005123");
  EXPECT_EQ(CommandId(At(0, 0, 0, 7)), "000000007");
  EXPECT_EQ(CommandId(At(23, 59, 59, 999)), "235959999");
}

// GoogleTest builds the fixture anew for each test, so shop_ starts fresh there. Tests that loop
// over cases make their own MenuInstallation in the loop, otherwise files of one case would show
// up in the next.
class CommandExchangeTest : public ::testing::Test {
 protected:
  std::vector<std::string> Inbound() const { return Listing(shop_.InboundDir()); }
  std::vector<std::string> Answers() const { return Listing(shop_.AnswerDir()); }
  // Inside the tests this name hides the type kalvento::Answer, which therefore has to be written
  // with its namespace.
  void Answer(const std::string& name, const std::string& bytes) const {
    WriteFile(shop_.AnswerDir() + "/" + name, bytes);
  }

  MenuInstallation shop_;
};

TEST_F(CommandExchangeTest, OneFileNamedAfterTheTimeInTheAnsiCodePageAndNothingLeftAside) {
  FixedClock clock(At(14, 30, 5, 123));
  CommandExchange exchange(shop_.Root(), "CP1250", clock);
  // The parameter goes in as UTF-8 and the file must hold one CP1250 byte per letter: C8 for Č, 9A
  // for š, E6 for ć. The spaces are what brings on the quotes.
  EXPECT_EQ(exchange.Send(157, "Čaj i šećer"), "143005123");
  EXPECT_EQ(Inbound(), std::vector<std::string>{"Cmd_143005123.csv"});
  // The literal is broken after each hex escape because an escape takes in all hex digits that
  // follow: "\xC8aj" would read the a as part of the number.
  EXPECT_EQ(ReadFile(shop_.InboundDir() + "/Cmd_143005123.csv"),
            "157,\"\xC8"
            "aj i \x9A"
            "e\xE6"
            "er\"\r\n");
}

TEST_F(CommandExchangeTest, TheSameMillisecondTwiceWaitsForTheNext) {
  // The first Send takes .005. The second finds the clock still at .005 and has to ask again until
  // it shows .006. A fixed clock would never offer it a free name.
  SteppingClock clock({At(10, 0, 0, 5), At(10, 0, 0, 5), At(10, 0, 0, 5), At(10, 0, 0, 6)});
  CommandExchange exchange(shop_.Root(), "CP1250", clock);
  EXPECT_EQ(exchange.Send(10, "DRAVIKON 0123456789*"), "100000005");
  EXPECT_EQ(exchange.Send(20, "TEST DISPLAY 012345*"), "100000006");
  EXPECT_EQ(Inbound(), (std::vector<std::string>{"Cmd_100000005.csv", "Cmd_100000006.csv"}));
  EXPECT_EQ(ReadFile(shop_.InboundDir() + "/Cmd_100000005.csv"), "10,\"DRAVIKON 0123456789*\"\r\n");
}

TEST_F(CommandExchangeTest, ANameStillInUseIsPassedOverAndItsFilesLeftAlone) {
  // Another menu's command, one the link is converting, yesterday's unread
  // answers of the same time of day.
  struct Case {
    std::string folder;
    std::string name;
  };
  // The id counts as taken whichever folder holds it and whichever of these extensions it has. An
  // answer file counts too, as the new command would otherwise find that answer waiting under its
  // own id.
  const Case cases[] = {
      {"To_FP", "Cmd_120000000.csv"},
      {"To_FP", "Cmd_120000000.mlx"},
      {"From_FP", "Cmd_120000000.ok"},
      {"From_FP", "Cmd_120000000.err"},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    const std::string taken = shop.Root() + "/Exch/Lnk/" + c.folder + "/" + c.name;
    WriteFile(taken, "theirs");
    // The first moment gives the taken id 120000000, the second the free 120000001. The file in
    // the way must keep its content, so it may be neither overwritten nor deleted.
    SteppingClock clock({At(12, 0, 0, 0), At(12, 0, 0, 1)});
    CommandExchange exchange(shop.Root(), "CP1250", clock);
    EXPECT_EQ(exchange.Send(80, ""), "120000001") << c.name;
    EXPECT_EQ(ReadFile(taken), "theirs") << c.name;
    EXPECT_EQ(ReadFile(shop.InboundDir() + "/Cmd_120000001.csv"), "80,\r\n") << c.name;
  }
}

TEST_F(CommandExchangeTest, FilesAreWrittenHiddenAndAppearOnlyWhenPlacedAnUnplacedOneIsRemoved) {
  // What a menu of the same process number left when it died writing.
  const std::string leftover = ".Cmd_" + std::to_string(::getpid()) + "_0.part";
  WriteFile(shop_.InboundDir() + "/" + leftover, "theirs");
  SteppingClock clock({At(12, 0, 0, 0), At(12, 0, 0, 100), At(12, 0, 0, 200)});
  CommandExchange exchange(shop_.Root(), "CP1250", clock);
  {
    // The inner scope matters: its end destroys the three pending commands, and the listing after
    // it shows what each leaves behind.
    PendingCommand line6 = exchange.Write(156, "Prodavnica");
    PendingCommand line7 = exchange.Write(157, "Ulica 12");
    PendingCommand line8 = exchange.Write(158, "");
    // Nothing the link would take yet.
    for (const std::string& name : Inbound()) EXPECT_EQ(name.front(), '.') << name;
    // Three hidden files of this exchange and the leftover.
    EXPECT_EQ(Inbound().size(), 4u);
    // The id is taken when a file is placed, not when it is written. The three writes use up none
    // of the clock's moments, so line6 gets the first one, .000, and line7 the next, .100.
    EXPECT_EQ(exchange.Place(line6), "120000000");
    EXPECT_EQ(exchange.Place(line7), "120000100");
    EXPECT_EQ(ReadFile(shop_.InboundDir() + "/Cmd_120000100.csv"), "157,\"Ulica 12\"\r\n");
  }
  // line8 was never placed: gone with it; the leftover is not this menu's.
  EXPECT_EQ(Inbound(), (std::vector<std::string>{leftover, "Cmd_120000000.csv", "Cmd_120000100.csv"}));
  EXPECT_EQ(ReadFile(shop_.InboundDir() + "/" + leftover), "theirs");
}

TEST_F(CommandExchangeTest, AFolderThatCannotTakeTheFileIsReportedWithItsPath) {
  // With the folder gone, the write fails with the system's "No such file or directory", which the
  // message must pass on.
  std::filesystem::remove_all(shop_.InboundDir());
  FixedClock clock(At(9, 15, 0, 0));
  CommandExchange exchange(shop_.Root(), "CP1250", clock);
  try {
    exchange.Send(80, "");
    // Reached when Send returns normally; without it the test would pass although nothing was
    // thrown.
    FAIL() << "no error";
  } catch (const MenuError& error) {
    // The path told is the command's final name, not the hidden one it is written under, so the
    // operator sees a name he can recognise.
    EXPECT_EQ(std::string(error.what()),
              "Komanda nije upisana u " + shop_.InboundDir() + "/Cmd_091500000.csv: No such file or directory");
  }
}

TEST_F(CommandExchangeTest, AnswersAreTakenInTheirOrderAndOnlyTheOneFoundIsDeleted) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    AnswerKind kind;
    std::string text;
    std::vector<std::string> left;
  };
  // The order of precedence is the command's .ok, its .err, then Comm.err. A file that loses stays
  // in the folder for a later look. In the text CR LF becomes a plain line feed, the last line
  // break is dropped, and CP1250 becomes UTF-8, so byte 9A comes out as š. The lists of files left
  // are in name order, as Listing is expected to return them.
  const std::vector<Case> cases = {
      {"nothing yet", {}, AnswerKind::None, "", {}},
      {"done", {{"Cmd_1.ok", "\r\n"}}, AnswerKind::Ok, "", {}},
      {"the day close tells its books",
       {{"Cmd_1.ok", "day 000041 closed: books differ (UKUPNO)\r\nUKUPNO: stampac 57.00, baza 50.00 (7.00).\r\n"}},
       AnswerKind::Ok,
       "day 000041 closed: books differ (UKUPNO)\nUKUPNO: stampac 57.00, baza 50.00 (7.00).",
       {}},
      {"done wins over refused", {{"Cmd_1.ok", ""}, {"Cmd_1.err", "x\r\n"}}, AnswerKind::Ok, "", {"Cmd_1.err"}},
      {"refused, two lines in CP1250",
       {{"Cmd_1.err", "Komanda 70 - Depozit\r\nGre\x9Aka\r\n"}},
       AnswerKind::Err,
       "Komanda 70 - Depozit\nGreška",
       {}},
      {"refused wins over the lost printer",
       {{"Cmd_1.err", "Odbijeno\r\n"}, {"Comm.err", "Veza\r\n"}},
       AnswerKind::Err,
       "Odbijeno",
       {"Comm.err"}},
      {"lost printer", {{"Comm.err", "Komanda 69\r\nError 3\r\n"}}, AnswerKind::CommErr, "Komanda 69\nError 3", {}},
      {"status stays", {{"F_300.ok", "Fiskalizovan\r\n"}, {"Cmd_1.ok", ""}}, AnswerKind::Ok, "", {"F_300.ok"}},
      {"another command's answer",
       {{"Cmd_2.ok", ""}, {"Cmd_2.err", "x"}},
       AnswerKind::None,
       "",
       {"Cmd_2.err", "Cmd_2.ok"}},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    for (const auto& [name, bytes] : c.files) WriteFile(shop.AnswerDir() + "/" + name, bytes);
    FixedClock clock(At(8, 0, 0, 0));
    const CommandExchange exchange(shop.Root(), "CP1250", clock);
    // FileTime::min() is older than any file, so a Comm.err counts here whatever its age. The next
    // test covers the age.
    const kalvento::Answer answer = exchange.Look("1", FileTime::min());
    EXPECT_EQ(answer.kind, c.kind) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
    EXPECT_EQ(Listing(shop.AnswerDir()), c.left) << c.name;
  }
}

TEST_F(CommandExchangeTest, OnlyALostPrinterReportedSinceTheCommandCountsAnOlderOneIsRemovedUnsaid) {
  struct Case {
    const char* name;
    std::chrono::seconds commErrAge;  // before the command file was written; negative: after it
    AnswerKind kind;
  };
  // The age is subtracted from the time of sending: 24 hours or one second puts Comm.err before
  // the command, -2 puts it two seconds after.
  const Case cases[] = {
      {"left from yesterday's loss", std::chrono::hours(24), AnswerKind::None},
      {"left a second before the command", std::chrono::seconds(1), AnswerKind::None},
      {"written while the command waited", std::chrono::seconds(-2), AnswerKind::CommErr},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    FixedClock clock(At(8, 0, 0, 0));
    CommandExchange exchange(shop.Root(), "CP1250", clock);
    const std::string id = exchange.Send(80, "");
    // The moment comes from the command file itself, not from the clock passed in, which stands in
    // 2009. Both sides of the later comparison are thus file times from the same file system.
    const FileTime sent = exchange.LastWrittenAt();
    EXPECT_EQ(sent, std::filesystem::last_write_time(shop.InboundDir() + "/Cmd_" + id + ".csv")) << c.name;
    const std::string commErr = shop.AnswerDir() + "/Comm.err";
    WriteFile(commErr, "Komanda 48 - Otvaranje fiskalnog racuna\r\nStampac se ne javlja\r\n");
    // Set by hand because the file has just been written and would otherwise always be newer than
    // the command.
    std::filesystem::last_write_time(commErr, sent - c.commErrAge);
    EXPECT_EQ(exchange.Look(id, sent).kind, c.kind) << c.name;
    // Either it was the answer, or it was stale: it is gone in every case.
    EXPECT_EQ(Listing(shop.AnswerDir()), std::vector<std::string>{}) << c.name;
  }
}

// The last day close as the status window shows it, from the link's status
// file; a file that tells none, or cannot be read, adds nothing.
TEST_F(CommandExchangeTest, DayCloseTextComesFromTheLinksStatusFile) {
  struct Case {
    const char* name;
    // nullopt writes no file at all, which is a different case from a file with unusable content.
    std::optional<std::string> statusFile;
    std::string text;
  };
  // The first line is the summary with the closing time in brackets. The note follows on its own
  // line when there is one, and the reminder about command 310 just while attention is true. An
  // empty zet_id means no close yet, and JSON cut off before its last brace gives an empty text,
  // not an error.
  const Case cases[] = {
      {"no status file", std::nullopt, ""},
      {"not JSON", "{\"state\": \"idle\"", ""},
      {"no close yet", R"({"state":"idle","last_day_close":{"zet_id":"","summary":"","attention":false}})", ""},
      {"books agree",
       R"({"last_day_close":{"zet_id":"000041","closed_at":"2024-05-01 21:00:03","books":"agree",)"
       R"("summary":"day 000041 closed: books agree","note":"","attention":false}})",
       "Zatvaranje dana: day 000041 closed: books agree (2024-05-01 21:00:03)"},
      {"a difference waiting",
       R"({"last_day_close":{"zet_id":"000041","closed_at":"2024-05-01 21:00:03","books":"differ",)"
       R"("summary":"day 000041 closed: books differ","note":"UKUPNO: stampac 57.00, baza 50.00 (7.00).",)"
       R"("attention":true}})",
       "Zatvaranje dana: day 000041 closed: books differ (2024-05-01 21:00:03)\n"
       "UKUPNO: stampac 57.00, baza 50.00 (7.00).\nRazlika nije potvrdjena: F. Slobodna komanda 310"},
      {"a difference acknowledged",
       R"({"last_day_close":{"zet_id":"000041","closed_at":"2024-05-01 21:00:03","books":"differ",)"
       R"("summary":"day 000041 closed: books differ","note":"PDV0: stampac 5.00, baza 0.00 (5.00).",)"
       R"("attention":false}})",
       "Zatvaranje dana: day 000041 closed: books differ (2024-05-01 21:00:03)\n"
       "PDV0: stampac 5.00, baza 0.00 (5.00)."},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    std::filesystem::create_directories(shop.Root() + "/Logs");
    if (c.statusFile) WriteFile(shop.Root() + "/Logs/LINK_status.json", *c.statusFile);
    FixedClock clock(At(8, 0, 0, 0));
    const CommandExchange exchange(shop.Root(), "CP1250", clock);
    EXPECT_EQ(exchange.DayCloseText(), c.text) << c.name;
  }
}

TEST_F(CommandExchangeTest, StatusTextIsReadInTheCodePageAndAMissingOneIsAnError) {
  FixedClock clock(At(8, 0, 0, 0));
  const CommandExchange exchange(shop_.Root(), "CP1250", clock);
  // Nothing has been written to the answer folder yet, so this has to come before the file is put
  // there.
  EXPECT_THROW(exchange.StatusText(), MenuError);
  Answer("F_300.ok",
         "Fiskalizovan\r\n\"2.00SR 21MAY08 1330,AC2A\"\r\n\x8A"
         "ifra\r\n");
  // Quotes and commas in the status stay as they are: the text is decoded from the code page and
  // its line ends changed, but it is not split into values. Byte 8A comes out as Š.
  EXPECT_EQ(exchange.StatusText(), "Fiskalizovan\n\"2.00SR 21MAY08 1330,AC2A\"\nŠifra");
}

}  // namespace
}  // namespace kalvento::test
