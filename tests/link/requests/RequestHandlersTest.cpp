// Command, text and article files as the work pass hands them over: the
// printer's requests, the answers and the database afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "RequestsFixture.h"

namespace kalvento::testing {
namespace {

// Hands command, text and article files straight to their handlers, without the work pass around
// them. A test drops a file, which lands in the inbound folder under an ".mlx" name, calls the
// handler and compares the printer's requests, the answer and the database. The answer carries the
// request's name with ".ok" or ".err", but a lost printer is answered in "Comm.err" and asks the
// link to terminate. Command and text files are gone after the call, while an article file can
// stay for a later pass when it needs the day closed or the printer was lost.
class RequestHandlersTest : public RequestsFixture {
 protected:
  // Drops a command file, handles it and gives the printer's requests it caused.
  std::vector<std::string> Command(const std::string& csv, const std::string& name = "Cmd_143005123.csv") {
    const std::string mlx = Drop(name, csv);
    // Marks the place in the printer's request list after the drop, so that requests a test caused
    // while setting up are not counted as the command's.
    const std::size_t before = RequestCount();
    Handlers().HandleCommandFile(mlx);
    // Checked for every command file sent through here, also when the answer is an error or the
    // printer is lost.
    EXPECT_FALSE(Exists(Inbound(mlx))) << "the command file stays";
    return Requests(before);
  }
  std::string AnswerText(const std::string& name) { return Read(Answer(name)); }
};

// --- command files -------------------------------------------------------

struct CommandCase {
  const char* name;
  std::string csv;
  // Each entry is the command number, a blank and the data. A refused request leaves no entry, so
  // the cases with a refusal expect an empty list.
  std::vector<std::string> requests;  // what the printer was asked, in order
  std::string control = {};           // a printer fault armed first
  std::string error = {};             // empty: answered ".ok"; else the start of the ".err" text
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandCodeTest : public RequestHandlersTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCodeTest, Case) {
  const CommandCase& c = GetParam();
  // Armed before the file is handled, so that the fault meets the first request of that command
  // which the file causes.
  if (!c.control.empty()) printer_.Control(c.control);
  EXPECT_EQ(Command(c.csv), c.requests);
  if (c.error.empty()) {
    // A file whose commands have nothing to report is answered with a bare line end, and there
    // must not be an ".err" beside it.
    EXPECT_EQ(AnswerText("Cmd_143005123.ok"), "\r\n");
    EXPECT_FALSE(Exists(Answer("Cmd_143005123.err")));
  } else {
    EXPECT_FALSE(Exists(Answer("Cmd_143005123.ok")));
    EXPECT_EQ(AnswerText("Cmd_143005123.err").rfind(c.error, 0), 0u) << AnswerText("Cmd_143005123.err");
  }
}

// Some codes carry part of the request in themselves: 150 to 157 give the header line by their
// last digit, so 157 sends "43 7" and the text. Codes 50 and 60 share printer command 70, and 60
// turns 40.00 into -40.00. A drawer command without a value sends 10, and a period's dash becomes
// a comma. An unknown code is passed over and still answered ".ok", but a failed command or a code
// that is not a number ends the file: the 80 after "8O", written with a letter, is never sent.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandCodeTest,
    ::testing::Values(
        CommandCase{"XReport", "80,\r\n", {"69 2"}}, CommandCase{"UnknownCodeDoesNothing", "999,x\r\n", {}},
        CommandCase{"BeepThenXReport", "70,\r\n80,\r\n", {"80 ", "69 2"}},
        CommandCase{"AFailedBeepStopsTheFile",
                    "70,\r\n80,\r\n",
                    {},
                    R"({"refuse_command":80})",
                    "Komanda 80 - Zvucni signal\n"},
        CommandCase{
            "ARefusedXReport", "80,\r\n", {}, R"({"refuse_command":69})", "Komanda 69 - Stampa preseka stanja 2\n"},
        CommandCase{"PeriodicReport", "100,010208-290208\r\n", {"79 010208,290208"}},
        CommandCase{"DrawerWithDefaultImpulse", "30,\r\n", {"106 10"}},
        CommandCase{"DrawerWithImpulse", "30,50\r\n", {"106 50"}},
        CommandCase{"HeaderLine7", "157,\"Hvala na poseti\"\r\n", {"43 7Hvala na poseti"}},
        CommandCase{"HeaderLine0", "150,ABC\r\n", {"43 0ABC"}},
        CommandCase{
            "DisplayLines", "10,\"DRAVIKON 0123456789*\"\r\n20,Dobar\r\n", {"47 DRAVIKON 0123456789*", "35 Dobar"}},
        CommandCase{"Cashier", "40,Petar\r\n", {"102 1,4719,Petar"}},
        CommandCase{"CashInAndOut", "50,100.00\r\n60,40.00\r\n", {"70 100.00", "70 -40.00"}},
        CommandCase{"SummerAndWinterTime", "260,\r\n270,\r\n", {"60 1", "60 0"}},
        CommandCase{"ArticlesSold", "200,\r\n", {"111 0"}},
        CommandCase{"TaxChangeReport", "295,\r\n", {"50 010104,311220"}},
        CommandCase{"ACodeThatIsNotANumber", "8O,\r\n80,\r\n", {}, {}, "'8O' nije ispravan ceo broj"}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// Books that differ do not make the close fail: the day is closed, the answer is ".ok", and the
// differences stand in its text.
TEST_F(RequestHandlersTest, Command90ClosesTheDay) {
  Article(2, "Hleb");
  PrintReceipt(2);
  Command("90,\r\n");
  EXPECT_EQ(ZReports(), 1u);
  EXPECT_EQ(ClosedDays(), "1");
  EXPECT_TRUE(FP().IsReceiptIdle());
  // The answer tells how the day's books stood: this receipt went to the
  // printer alone, the database holds none.
  EXPECT_EQ(AnswerText("Cmd_143005123.ok"),
            "day 000001 closed: books differ (UKUPNO, PDV0)\r\n"
            "UKUPNO: stampac 1.00, baza 0.00 (1.00). PDV0: stampac 1.00, baza 0.00 (1.00).\r\n");
}

// A day close the printer refuses, from a command or from an "ART-R" file
// that needs the day closed: answered with the printer's text, the file
// removed (it would only be refused again), and the link goes on.
TEST_F(RequestHandlersTest, ARefusedDayCloseIsAnsweredWithThePrintersText) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;
    std::function<void(const std::string&)> handle;
  };
  const Case cases[] = {
      {"command 90", "CMD_90.csv", "90,\r\n", [this](const std::string& mlx) { Handlers().HandleCommandFile(mlx); }},
      {"ART-R while the printer is not idle", "ART-R5.csv", "A2,0,Hleb,2.40,1\r\n",
       [this](const std::string& mlx) { Handlers().HandleArticleFile(mlx); }},
  };
  // Programmed once for both cases, since a refused close leaves the article and its price as they
  // were.
  Article(2, "Hleb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the printer not idle, which is what makes the "ART-R" file ask for a day close at
    // all.
    PrintReceipt(2);
    printer_.Control(R"({"refuse_command":69})");
    const std::string mlx = Drop(c.file, c.content);
    ASSERT_NO_THROW(c.handle(mlx));
    const std::string answer = std::filesystem::path(c.file).replace_extension(".err").string();
    EXPECT_EQ(AnswerText(answer).rfind("Komanda 69 - Zatvaranje dana neuspesno\n", 0), 0u) << AnswerText(answer);
    EXPECT_FALSE(Exists(Inbound(mlx)));
    // The refusal hits the close itself, so there is neither a Z report in the printer nor a
    // closed day in the database. The two must not part here.
    EXPECT_EQ(ZReports(), 0u);
    EXPECT_EQ(ClosedDays(), "0");
    EXPECT_FALSE(Link().Terminate().Requested());
    // The price of 2.40 from the "ART-R" file must not be programmed while the day is still open.
    EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{"2 0 1.00 Hleb"}));
  }
}

// Handed over from where the work pass keeps a request it has claimed: read
// from there, answered under the request's name, and gone afterwards; an
// article file that waits goes back under its own name.
TEST_F(RequestHandlersTest, ARequestIsReadFromWhereThePassHoldsIt) {
  struct Case {
    const char* file;
    std::string content;
    std::function<void(const std::string&, const std::string&)> handle;
    const char* answer;  // empty: it waits
  };
  // The first argument is the request's own name, which names the answer, and the second is the
  // path to read from. "ART-N" is carried out although the printer is not idle, because adding an
  // article does not need the day closed.
  const Case cases[] = {
      {"CMD_1.csv", "70,\r\n", [this](auto& f, auto& s) { Handlers().HandleCommandFile(f, s); }, "CMD_1.ok"},
      {"TXT_1.csv", "Dobar\r\n", [this](auto& f, auto& s) { Handlers().HandleTextFile(f, s); }, "TXT_1.ok"},
      {"ART-N1.csv", "A5,0,Sir,1.00,1\r\n", [this](auto& f, auto& s) { Handlers().HandleArticleFile(f, s); },
       "ART-N1.ok"},
      {"ART-D1.csv", "A5,0,Sir,1.00,1\r\n", [this](auto& f, auto& s) { Handlers().HandleArticleFile(f, s); }, ""},
  };
  Article(2, "Hleb");
  PrintReceipt(2);  // not idle: ART-D waits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string mlx = Drop(c.file, c.content);
    // A name only this test uses: the handler has to read from the path it is given and cannot
    // work it out from the request's name.
    const std::string held = Inbound("." + mlx + ".held");
    std::filesystem::rename(Inbound(mlx), held);
    c.handle(mlx, held);
    // The held file goes in either outcome. A file that waits is moved back, not copied, so the
    // request never exists twice.
    EXPECT_FALSE(Exists(held));
    if (*c.answer != '\0') {
      EXPECT_EQ(AnswerText(c.answer), "\r\n");
      EXPECT_FALSE(Exists(Inbound(mlx)));
    } else {
      EXPECT_TRUE(Exists(Inbound(mlx))) << "back for a later pass";
    }
  }
}

TEST_F(RequestHandlersTest, ExportCommandsWriteTheirFiles) {
  Article(2, "Hleb");
  // Five commands in one file share a single answer, and the exported data goes into files of its
  // own.
  Command("130,\r\n220,010208-290208\r\n230,010107-311207\r\n240,\r\n250,010208-290208\r\n");
  EXPECT_EQ(AnswerText("Cmd_143005123.ok"), "\r\n");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(AnswerDir())) files.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before the whole list is
  // compared. An export too many fails the test as much as a missing one.
  std::sort(files.begin(), files.end());
  // The articles (130), the open day (240) and the cancellations of the
  // period (250); no day was closed in the period resent (220).
  EXPECT_EQ(files, (std::vector<std::string>{"Artikli.txt", "Cmd_143005123.ok", "XA0001.txt", "XB0001.txt",
                                             "ZAS0002.txt", "ZBS0002.txt"}));
  EXPECT_NE(AnswerText("Artikli.txt").find("A2"), std::string::npos);
}

TEST_F(RequestHandlersTest, Command300AnswersThePrinterStatusInNineLines) {
  Article(1, "Nevazeci PLU zbog reseta", false);
  Article(2, "Hleb");
  EXPECT_EQ(Command("300,\r\n"),
            (std::vector<std::string>{"62 ", "90 1", "90 1", "62 ", "83 ", "90 1", "99 ", "107 I", "107 R1", "76 T"}));
  EXPECT_EQ(AnswerText("Cmd_143005123.ok"), "\r\n");
  // The status has a file of its own, F_300.ok, while the command file's answer stays a bare line
  // end.
  const std::string status = AnswerText("F_300.ok");
  const std::regex expected(
      "Fiskalizovan\r\n\"2\\.00SR 21MAY08 1330,AC2A\"\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
      "100000000\r\n554412\r\n100200300\r\n2\r\n2\r\nZatvoren\r\n");
  EXPECT_TRUE(std::regex_match(status, expected)) << status;
}

// The clock read for line 3 fails after the first read succeeded: the line
// carries the zero date-time in the form the shops' programs know.
TEST_F(RequestHandlersTest, Command300WritesTheZeroDateTimeForAnUnreadableClock) {
  printer_.Control(R"({"refuse_command":62,"occurrence":2})");
  Command("300,\r\n");
  EXPECT_EQ(AnswerText("Cmd_143005123.ok"), "\r\n");
  const std::string status = AnswerText("F_300.ok");
  EXPECT_NE(status.find("\"\r\n1899-12-30 00:00:00\r\n"), std::string::npos) << status;
}

TEST_F(RequestHandlersTest, Command300OnAnUnfiscalisedPrinterWithAReceiptSinceTheDayClose) {
  Article(2, "Hleb");
  PrintReceipt(2);
  printer_.Control(R"({"fiscalised":false})");
  Command("300,\r\n");
  const std::string status = AnswerText("F_300.ok");
  EXPECT_EQ(status.rfind("Nefiskalizovan\r\n", 0), 0u) << status;
  // Both counts are 1, as PLU 2 is on either side and there is no placeholder to add. The receipt
  // since the last close turns the final line to "Otvoren".
  EXPECT_NE(status.find("\r\n1\r\n1\r\nOtvoren\r\n"), std::string::npos) << status;
}

TEST_F(RequestHandlersTest, Command140LeavesOnlyThePlaceholder) {
  Article(2, "Hleb");
  Article(3, "Mleko");
  // No receipt was printed, so the deletion finds the day closed and needs no close of its own.
  Command("140,\r\n");
  EXPECT_EQ(PrinterArticles(), std::vector<std::string>{"1 0 1.00 Nevazeci PLU zbog reseta"});
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_EQ(AnswerText("Cmd_143005123.ok"), "\r\n");
}

TEST_F(RequestHandlersTest, Commands280And290ChangeTheTaxGroups) {
  Command("280,\r\n");
  EXPECT_EQ(TaxFlags(), "010110000");
  // Each file gets a name of its own, so that every answer can be told apart from the one before.
  Command("290,\r\n", "Cmd_143005124.csv");
  EXPECT_EQ(TaxFlags(), "100000000");
  // Two articles break the condition for a change. The printer has just left the VAT system, so
  // 280 has something to change again; already in the target system, it would not check the
  // articles.
  Article(2, "Hleb");
  Article(3, "Mleko");
  Command("280,\r\n", "Cmd_143005125.csv");
  EXPECT_EQ(AnswerText("Cmd_143005125.err"), Link().Messages().GetMsg(58) + "\r\n");
}

TEST_F(RequestHandlersTest, ALostPrinterIsAnsweredCommErr) {
  printer_.Control(R"({"power":"off"})");
  Command("80,\r\n");
  EXPECT_TRUE(Link().Terminate().Requested());
  // The error text is the usual one for the command, but it is written to "Comm.err", and the
  // request gets no answer under its own name.
  EXPECT_EQ(AnswerText("Comm.err").rfind("Komanda 69 - Stampa preseka stanja 2\n", 0), 0u) << AnswerText("Comm.err");
  EXPECT_FALSE(Exists(Answer("Cmd_143005123.err")));
  EXPECT_FALSE(Exists(Answer("Cmd_143005123.ok")));
}

TEST_F(RequestHandlersTest, AnUnreadableCommandFileIsAnsweredAndRemoved) {
  // Written directly because Drop would make a proper file of it. The temporary stream closes at
  // the end of the statement, so the handler finds the bytes on disk.
  std::ofstream(Inbound("Cmd_1.mlx")) << "<DATAPACKET";
  Handlers().HandleCommandFile("Cmd_1.mlx");
  EXPECT_FALSE(AnswerText("Cmd_1.err").empty());
  EXPECT_FALSE(Exists(Inbound("Cmd_1.mlx")));
}

// --- text files ----------------------------------------------------------

TEST_F(RequestHandlersTest, ATextFilePrintsANonFiscalReceipt) {
  const std::string mlx = Drop("TXT_1.csv", "\"Dobro dosli\"\r\nProdavnica\r\n\"Hvala na poseti\"\r\n");
  const std::size_t before = RequestCount();
  Handlers().HandleTextFile(mlx);
  // Command 38 opens the receipt, each line of the file becomes one 42 padded with blanks, and 39
  // closes it.
  EXPECT_EQ(Requests(before),
            (std::vector<std::string>{"38 ", "42 Dobro dosli                   ", "42 Prodavnica                    ",
                                      "42 Hvala na poseti               ", "39 "}));
  const auto printed = printer_.Printed("nonfiscal_receipt");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].at("lines").size(), 3u);
  EXPECT_EQ(AnswerText("TXT_1.ok"), "\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

TEST_F(RequestHandlersTest, ARefusedTextLineEndsTheReceiptAndIsAnswered) {
  const std::string mlx = Drop("TXT_2.csv", "Prva\r\nDruga\r\nTreca\r\n");
  printer_.Control(R"({"refuse_command":42,"occurrence":2})");
  Handlers().HandleTextFile(mlx);
  // The second line is refused with the receipt already open, so the handler has to end it. Left
  // open, it would still stand in the printer's state.
  EXPECT_TRUE(printer_.State().at("nonfiscal_receipt").is_null());
  EXPECT_EQ(AnswerText("TXT_2.err").rfind("Komanda 42 - Stampa nefiskalnog teksta\n", 0), 0u);
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

// --- article files -------------------------------------------------------

TEST_F(RequestHandlersTest, ArtNProgramsOnlyArticlesArtsDoesNotKnow) {
  Article(2, "Hleb");  // A2 at 1.00
  // A2 is known and keeps its price of 1.00 although the file says 12.50. A9 is new and gets the
  // next PLU, 3. Skipping a known article is no error, so the answer is ".ok".
  const std::string mlx = Drop("ART-N1.csv", "A2,0,Hleb,12.50,1\r\nA9,0,Mleko,3.20,1\r\n");
  Handlers().HandleArticleFile(mlx);
  EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{"2 0 1.00 Hleb", "3 0 3.20 Mleko"}));
  EXPECT_EQ(Scalar("select cena from arts where art_id = 'A2'"), "1.00");
  EXPECT_EQ(Scalar("select plu_id from arts where art_id = 'A9'"), "3");
  EXPECT_EQ(AnswerText("ART-N1.ok"), "\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

// The first call only closes the day: no answer, the file still there and both articles unchanged.
// The prefix is recognised in lower case too.
TEST_F(RequestHandlersTest, ArtRClosesTheDayWhileThePrinterIsNotIdleAndReplacesLater) {
  Article(2, "Hleb");
  Article(3, "Mleko");
  PrintReceipt(2);
  const std::string mlx = Drop("art-r1.csv", "A2,0,Hleb,2.40,1\r\n");

  Handlers().HandleArticleFile(mlx);
  EXPECT_EQ(ZReports(), 1u);
  EXPECT_EQ(ClosedDays(), "1");
  EXPECT_TRUE(Exists(Inbound(mlx)));
  EXPECT_FALSE(Exists(Answer("art-r1.ok")));
  EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{"2 0 1.00 Hleb", "3 0 1.00 Mleko"}));

  // The next pass finds the day closed.
  Handlers().HandleArticleFile(mlx);
  EXPECT_EQ(ZReports(), 1u);
  // The article is replaced under a new number and not changed in place: PLU 2 is gone, and with 2
  // and 3 taken before, Hleb comes back as PLU 4 at 2.40. The row in arts has to follow to the new
  // number.
  EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{"3 0 1.00 Mleko", "4 0 2.40 Hleb"}));
  EXPECT_EQ(Scalar("select plu_id from arts where art_id = 'A2'"), "4");
  EXPECT_EQ(AnswerText("art-r1.ok"), "\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

// The close an "ART-R" file asks for prints its Z report and then fails in
// its export (a folder stands under the export's name): the day is closed
// all the same, so the file stays for the next pass, which replaces the
// article. The new price is never lost.
TEST_F(RequestHandlersTest, ArtRKeepsItsChangeWhenTheClosesExportFails) {
  // These settings make the close write an export and fix its name, so that the folder created
  // below stands exactly where the file should go.
  Link().Ini().WriteIniValue("Tesorina", "SaljiAnalitikeUvek", "D");
  Link().Ini().WriteIniValue("Osnovno", "ExportFormat", "TXT");
  Link().Ini().WriteIniValue("Osnovno", "ExportType", "STD");
  Link().Ini().WriteIniValue("Osnovno", "ExportLongName", "N");
  std::filesystem::create_directories(Answer("ZA" + Link().Ini().TerminalNo() + "1.txt"));
  Article(2, "Hleb");
  PrintReceipt(2);
  const std::string mlx = Drop("ART-R7.csv", "A2,0,Hleb,2.40,1\r\n");

  Handlers().HandleArticleFile(mlx);
  EXPECT_EQ(ZReports(), 1u);
  EXPECT_EQ(ClosedDays(), "1");
  EXPECT_TRUE(Exists(Inbound(mlx))) << "kept for the next pass";
  EXPECT_FALSE(Exists(Answer("ART-R7.err")));
  // The failed export leaves its trace in the link log, under the name of the request that asked
  // for the close. It is not an answer to that request.
  EXPECT_NE(LinkLog().find("ART-R7.mlx"), std::string::npos) << LinkLog();

  Handlers().HandleArticleFile(mlx);
  EXPECT_EQ(ZReports(), 1u);
  // The number is read from arts because only the price and the match between both sides matter
  // here.
  const std::string plu = Scalar("select plu_id from arts where art_id = 'A2'");
  EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{plu + " 0 2.40 Hleb"}));
  EXPECT_EQ(Scalar("select cena from arts where art_id = 'A2'"), "2.40");
  EXPECT_EQ(AnswerText("ART-R7.ok"), "\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

TEST_F(RequestHandlersTest, ArtDWaitsForTheDayCloseAndIgnoresUnknownArticles) {
  Article(2, "Hleb");
  PrintReceipt(2);
  const std::string mlx = Drop("ART-D1.csv", "A2,0,Hleb,1.00,1\r\nA7,0,Nepoznat,1.00,1\r\n");

  Handlers().HandleArticleFile(mlx);
  // Unlike "ART-R", an "ART-D" file does not close the day itself. It stays unanswered until
  // someone else has closed it.
  EXPECT_EQ(ZReports(), 0u);
  EXPECT_TRUE(Exists(Inbound(mlx)));
  EXPECT_FALSE(Exists(Answer("ART-D1.ok")));

  // The close comes from outside the handler, and the same file then goes through. A7 is in no row
  // of arts and is passed over without an error.
  FP().CloseDay();
  Handlers().HandleArticleFile(mlx);
  EXPECT_TRUE(PrinterArticles().empty());
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_EQ(AnswerText("ART-D1.ok"), "\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

TEST_F(RequestHandlersTest, RejectedArticlesAreLoggedAndTheOthersStillHandled) {
  Article(2, "Hleb");
  // A5 has no name and fails the link's own check, A6 repeats the name of PLU 2 and is refused as
  // a duplicate, and A7 is good. A7 still gets PLU 3, so the rejected records use up no number.
  const std::string mlx = Drop("ART-N2.csv", "A5,0,,1.00,1\r\nA6,0,Hleb,1.50,1\r\nA7,0,Sir,4.00,1\r\n");
  Handlers().HandleArticleFile(mlx);
  const std::string log = LinkLog();
  EXPECT_NE(log.find("ART-N2.mlx Error: " + Link().Messages().GetMsg(62)), std::string::npos) << log;
  EXPECT_NE(log.find("ART-N2.mlx Error: A6 , Hleb : Artikal: A6\r\nKomanda 107 - Dupli naziv\n"), std::string::npos)
      << log;
  EXPECT_EQ(PrinterArticles(), (std::vector<std::string>{"2 0 1.00 Hleb", "3 0 4.00 Sir"}));
  // One rejected record is enough for ".err", although A7 was programmed. The answer only points
  // to the log, where each record has its reason.
  EXPECT_EQ(AnswerText("ART-N2.err"), "Artikli koji nisu prosli se nalaze u log-u!\r\n");
  EXPECT_FALSE(Exists(Inbound(mlx)));
}

// An article file in XML whose names the printer cannot hold (Cyrillic, a
// line break inside): each record is refused and named in the link log, the
// file answered ".err", and nothing of it reaches the printer.
TEST_F(RequestHandlersTest, ArticleNamesThePrinterCannotHoldAreRefusedWithoutAPrinterCommand) {
  // C1 starts with the bytes D0 9C, which is U+041C in UTF-8, the character named in the log. C2
  // gives its line break as character references, because an XML reader turns a plain line break
  // inside an attribute into a blank and the control characters would be lost.
  const std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
      "<FIELDS><FIELD attrname=\"ART_ID\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"TAX_ID\" fieldtype=\"string\" WIDTH=\"1\"/>"
      "<FIELD attrname=\"PLU_NAZIV\" fieldtype=\"string\" WIDTH=\"40\"/>"
      "<FIELD attrname=\"CENA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"2\"/>"
      "</FIELDS><PARAMS LCID=\"0\"/></METADATA><ROWDATA>"
      "<ROW ART_ID=\"C1\" TAX_ID=\"0\" PLU_NAZIV=\"\xD0\x9C\xD0\xBB\xD0\xB5\xD0\xBA\xD0\xBE\" CENA=\"1.00\"/>"
      "<ROW ART_ID=\"C2\" TAX_ID=\"0\" PLU_NAZIV=\"Mleko&#13;&#10;2%\" CENA=\"1.00\"/>"
      "</ROWDATA></DATAPACKET>";
  const std::size_t before = RequestCount();
  const std::string mlx = Drop("ART-N9.xml", packet);
  Handlers().HandleArticleFile(mlx);
  // The names are checked before the printer is involved at all, so not even a reading request is
  // sent.
  EXPECT_EQ(Requests(before), std::vector<std::string>{});
  const std::string log = LinkLog();
  EXPECT_NE(log.find("ART-N9.mlx Error: Polje PLU_NAZIV artikla C1: znak U+041C ne postoji u kodnoj strani"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ART-N9.mlx Error: Polje PLU_NAZIV artikla C2: naziv sadrzi kontrolni znak"), std::string::npos)
      << log;
  EXPECT_EQ(AnswerText("ART-N9.err"), "Artikli koji nisu prosli se nalaze u log-u!\r\n");
  EXPECT_EQ(ArtsCount(), "0");
  EXPECT_TRUE(PrinterArticles().empty());
}

TEST_F(RequestHandlersTest, AnOtherArticlePrefixOnlyChecksTheRecords) {
  const std::string mlx = Drop("ART-X1.csv", "A5,0,Sir,1.00,1\r\n");
  const std::size_t before = RequestCount();
  Handlers().HandleArticleFile(mlx);
  // With a prefix other than those for adding, replacing and deleting, good records lead to an
  // ".ok" without a single printer request.
  EXPECT_TRUE(Requests(before).empty());
  EXPECT_EQ(AnswerText("ART-X1.ok"), "\r\n");
}

TEST_F(RequestHandlersTest, AnArticleFileThatCannotBeReadIsAnsweredAndRemoved) {
  // Written past Drop, so that the handler meets text that is no data packet. The error must
  // become an answer and not leave the handler as an exception.
  std::ofstream(Inbound("ART-N9.mlx")) << "kod;naziv;cena\n";
  EXPECT_NO_THROW(Handlers().HandleArticleFile("ART-N9.mlx"));
  EXPECT_FALSE(AnswerText("ART-N9.err").empty());
  EXPECT_FALSE(Exists(Inbound("ART-N9.mlx")));
}

TEST_F(RequestHandlersTest, ALostPrinterDuringAnArticleFileKeepsTheFile) {
  const std::string mlx = Drop("ART-N3.csv", "A5,0,Sir,1.00,1\r\nA6,0,Mleko,1.00,1\r\n");
  printer_.Control(R"({"power":"off"})");
  Handlers().HandleArticleFile(mlx);
  EXPECT_TRUE(Link().Terminate().Requested());
  EXPECT_FALSE(AnswerText("Comm.err").empty());
  // A command file is removed when the printer is lost, but an article file stays, with no ".err"
  // of its own, so its articles can still be handled later.
  EXPECT_TRUE(Exists(Inbound(mlx)));
  EXPECT_FALSE(Exists(Answer("ART-N3.err")));
  // No row may appear for an article the printer never took, or the two sides would be out of
  // step.
  EXPECT_EQ(ArtsCount(), "0");
}

}  // namespace
}  // namespace kalvento::testing
