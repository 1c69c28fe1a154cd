// The parameter dialog offscreen, with a scripted link answering from the
// exchange folders: the command files of every action, the operator's input
// rules, the layouts and the wait for the answer.
#include "P40_sendcmd.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "MenuError.h"
#include "MenuTestSupport.h"

namespace kalvento::test {
namespace {

// Runs a TFormSendCmd as an operator would and compares three things: the command files that
// reached the link, the messages shown and what stays in the exchange folders. A test chooses an
// action with Prepare, fills the dialog's input widgets and presses F10; ScriptedLink records each
// command in `seen` and plays the answer, while ModalWatcher collects the message boxes. The link
// lock has to be held, and link and watcher have to exist, before F10, because that key press
// returns after the whole send and wait. Tables whose rows need clean folders build an
// installation per row and hold its lock themselves.
class SendCmdDialogTest : public ::testing::Test {
 protected:
  // The application object comes first, since Qt widgets cannot be made without one. The lock
  // makes the link count as running; without it a confirmation ends in "Link NIJE startovan!" and
  // no command is written.
  SendCmdDialogTest() {
    TestApp();
    shop_.HoldLinkLock();
  }

  // Prepares the dialog for `key`, lets `fill` set the inputs, confirms
  // with F10 and gives the commands the link received.
  std::vector<SeenCommand> Confirm(TFormSendCmd& dialog, char key, const std::function<void(TFormSendCmd&)>& fill,
                                   ScriptedLink& link) {
    // The caption plays no part in what is sent, so one text serves for every action. An empty
    // `fill` leaves the inputs as Prepare preset them.
    dialog.Prepare(key, "caption");
    dialog.show();
    if (fill) fill(dialog);
    // The key event is delivered synchronously: when keyClick returns, the dialog has written its
    // files and finished waiting, so `link.seen` is complete on the next line.
    QTest::keyClick(&dialog, Qt::Key_F10);
    return link.seen;
  }

  MenuInstallation shop_;
  // Stands still at 10:30:00.000 on 5 March 2009, which gives predictable presets and dates. The
  // id in a file name is taken from the time of day, so tests that send several commands from one
  // dialog use DefaultClock or PacedClock instead.
  FixedClock clock_{LocalTime{2009, 3, 5, 10, 30, 0, 0}};
};

// Types the text key by key, letters outside ASCII as the keyboard sends them
// (a key event carrying the letter).
void Type(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    // keyClick takes a plain char, which is enough for ASCII. Letters such as Č (U+010C) do not
    // exist in Latin-1 and would be lost in toLatin1, so they travel as the text of the key event.
    if (c.unicode() < 0x80) {
      QTest::keyClick(field, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// Takes every row through Prepare, input, F10 and answer, and compares the codes and parameters in
// the order the link saw them. A new action, or a changed parameter format, belongs in this table.
TEST_F(SendCmdDialogTest, EveryActionSendsItsCodesAndParameters) {
  struct Case {
    const char* name;
    char key;
    // Left empty for actions without input and for those confirmed with their presets; Confirm
    // then skips the call.
    std::function<void(TFormSendCmd&)> fill;
    // Code and parameter of each expected file, in sending order. The display test expects two
    // entries and the header lines four.
    std::vector<std::pair<int, std::string>> commands;
  };
  // Month indexes count from zero, so 1 is February. The returned lambda runs long after this call
  // has ended, which is why it copies `index` and `year` instead of referring to them.
  const auto month = [](int index, const char* year) {
    return [=](TFormSendCmd& d) {
      d.MonthBox->setCurrentIndex(index);
      d.YearBox->setCurrentText(year);
    };
  };
  // Sets both ends of the period; equal dates are valid and give a period of one day, as
  // 050309-050309 below.
  const auto period = [](QDate from, QDate to) {
    return [=](TFormSendCmd& d) {
      d.FromDate->setDate(from);
      d.ToDate->setDate(to);
    };
  };
  // The month rows pin the last day that is worked out: 29 for February 2008, 29 for February 2000
  // although it is a century year, 30 for April, and 31 for December without slipping into the
  // next year.
  const std::vector<Case> cases = {
      {"X report", '1', {}, {{80, ""}}},
      {"day close", '2', {}, {{90, ""}}},
      {"February 2008", '3', month(1, "2008"), {{100, "010208-290208"}}},
      {"April 2010", '3', month(3, "2010"), {{100, "010410-300410"}}},
      {"December 2009", '3', month(11, "2009"), {{100, "011209-311209"}}},
      {"February 2000", '3', month(1, "2000"), {{100, "010200-290200"}}},
      {"one day", '4', period(QDate(2009, 3, 5), QDate(2009, 3, 5)), {{100, "050309-050309"}}},
      {"articles sold", '5', {}, {{200, ""}}},
      {"delete articles", '6', {}, {{140, ""}}},
      {"save articles", '7', {}, {{130, ""}}},
      {"resend turnover", '8', period(QDate(2009, 2, 1), QDate(2009, 2, 28)), {{220, "010209-280209"}}},
      {"deposit, typing filtered", 'A', [](TFormSendCmd& d) { Type(d.AmountField, "12a.-3 4"); }, {{50, "1234"}}},
      {"withdrawal, backspace works",
       'B',
       [](TFormSendCmd& d) {
         // "129" loses its 9 to Backspace and gets a 5, giving 125. The digit filter must
         // therefore let editing keys through.
         Type(d.AmountField, "129");
         QTest::keyClick(d.AmountField, Qt::Key_Backspace);
         Type(d.AmountField, "5");
       },
       {{60, "125"}}},
      {"summer time", 'C', {}, {{260, ""}}},
      {"winter time", 'D', {}, {{270, ""}}},
      {"free command, code of digits only",
       'F',
       [](TFormSendCmd& d) {
         // Of "7x0-19" the digits 7, 0, 1 and 9 pass the filter, and the limit of three keeps 701.
         // The text with its comma and quotes must reach the link unchanged.
         Type(d.CodeField, "7x0-19");
         Type(d.TextField, "Dobar dan, \"kupce\"");
       },
       {{701, "Dobar dan, \"kupce\""}}},
      {"drawer, preset impulse", 'J', {}, {{30, "10"}}},
      {"drawer, chosen impulse",
       'J',
       [](TFormSendCmd& d) { d.ImpulseGroup->findChildren<QRadioButton*>().at(6)->click(); },
       {{30, "40"}}},
      {"display test", 'K', {}, {{10, "DRAVIKON 0123456789*"}, {20, "TEST DISPLAY 012345*"}}},
      {"header lines, cut at 36",
       'L',
       [](TFormSendCmd& d) {
         // The second line is cut after 36 characters, right behind the comma that follows
         // "Čačak"; letters count, not their UTF-8 bytes. HeaderLines[2] stays untouched and is
         // still sent, as 158 with an empty parameter, so that all four printer lines are set.
         Type(d.HeaderLines[0], "Prodavnica Čačak d.o.o.");
         Type(d.HeaderLines[1], "Ulica Đure Đakovića 12, 32000 Čačak, Srbija");
         Type(d.HeaderLines[3], "PIB 123456789");
       },
       {{156, "Prodavnica Čačak d.o.o."},
        {157, "Ulica Đure Đakovića 12, 32000 Čačak,"},
        {158, ""},
        {159, "PIB 123456789"}}},
      {"status", 'M', {}, {{300, ""}}},
      {"tax report", 'P', {}, {{295, ""}}},
      {"enter VAT", 'R', {}, {{280, ""}}},
      {"leave VAT", 'S', {}, {{290, ""}}},
  };
  for (const Case& c : cases) {
    // A fresh installation per row keeps one action's files out of the next row's listing. It has
    // its own lock, so the fixture's lock does not cover it.
    MenuInstallation shop;
    shop.HoldLinkLock();
    ModalWatcher watcher;
    // Status is the one action whose answer carries text to show, so code 300 alone gets a status;
    // the other commands get the default answer.
    ScriptedLink link(shop, [](const SeenCommand& command) {
      ScriptedAnswer answer;
      if (command.code() == 300) answer.status = "Fiskalizovan";
      return answer;
    });
    TFormSendCmd dialog(shop.Machine(), DefaultClock(), FastTimings());
    const auto seen = Confirm(dialog, c.key, c.fill, link);
    // An assertion that stops the test, because the loop below indexes `c.commands` with positions
    // from `seen`.
    ASSERT_EQ(seen.size(), c.commands.size()) << c.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].code(), c.commands[i].first) << c.name;
      EXPECT_EQ(seen[i].parameter(), c.commands[i].second) << c.name;
      // Takes the nine characters after "Cmd_" and rebuilds the name around them, so a longer id,
      // another prefix or another extension fails the comparison.
      EXPECT_EQ(seen[i].name, "Cmd_" + seen[i].name.substr(4, 9) + ".csv") << c.name;
    }
    // With several files the id kept is that of the last one, which is the command whose answer
    // the dialog waits for.
    EXPECT_EQ(dialog.LastCommandId(), seen.back().name.substr(4, 9)) << c.name;
    // A success is shown only for the status; nothing is left behind.
    const std::size_t shown = c.key == 'M' ? 1 : 0;
    EXPECT_EQ(watcher.messages.size(), shown) << c.name;
    EXPECT_EQ(Listing(shop.InboundDir()), std::vector<std::string>{}) << c.name;
  }
}

// Files of this process may grow to `bytes` and no further while it lives,
// as on a disk that is full: a write beyond fails with EFBIG.
class FileSizeLimit {
 public:
  // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
  // without special rights. The limit holds for the whole process, including files written by the
  // scripted link, so keep the object's scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. It has to be ignored before the limit is
    // lowered, so that an oversized write comes back as an error instead.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Lifts the limit first and restores the signal handling after it; in the other order a write in
  // between could still end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  // A copy would put the old limit back when it is destroyed, while the original is still meant to
  // hold it down.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

// The four header lines are one unit: if any of their files cannot be written, the link must see
// none of them, or the printer would be left with a mixture of old and new lines.
TEST_F(SendCmdDialogTest, HeaderLinesThatCannotAllBeWrittenAreNoneOfThemSent) {
  ModalWatcher watcher;
  ScriptedLink link(shop_);
  TFormSendCmd dialog(shop_.Machine(), DefaultClock(), FastTimings());
  dialog.Prepare('L', "L. Podesi zaglavlja");
  dialog.show();
  Type(dialog.HeaderLines[0], "Kod Mike");                             // "156,Kod Mike": fits
  // With its code and comma this line needs at least 39 bytes, against the 12 of "156,Kod Mike",
  // so the limit of 24 lets the first file through and stops the second.
  Type(dialog.HeaderLines[1], "Ulica Đure Đakovića 12, 32000 Čačak");  // does not
  {
    // The inner block ends the limit right after the confirmation, before the checks and before
    // the second attempt, which needs to write files again.
    const FileSizeLimit fullDisk(24);
    QTest::keyClick(&dialog, Qt::Key_F10);
  }
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_TRUE(watcher.messages[0].error);
  // The operator gets the system's own reason for the failure, followed by the statement that
  // nothing was sent. The text of EFBIG also proves that the size limit was what stopped the
  // write.
  EXPECT_TRUE(watcher.messages[0].text.contains(QString::fromStdString(std::strerror(EFBIG))))
      << watcher.messages[0].text.toStdString();
  EXPECT_TRUE(watcher.messages[0].text.endsWith(TFormSendCmd::kNothingSent)) << watcher.messages[0].text.toStdString();
  // Runs the event loop for a moment, so that a file wrongly released to the link has time to turn
  // up in `seen` before the check that it is empty.
  QTest::qWait(50);
  EXPECT_TRUE(link.seen.empty()) << "line 1 must not go alone";
  EXPECT_EQ(Listing(shop_.InboundDir()), std::vector<std::string>{}) << "no hidden file left behind";
  EXPECT_EQ(dialog.LastWaitTries(), 0);

  // With room again, the same dialog sends all four.
  QTest::keyClick(&dialog, Qt::Key_F10);
  // The failed attempt must leave the inputs as typed. Four commands are expected although two
  // lines were filled, because the empty ones are sent as well.
  ASSERT_EQ(link.seen.size(), 4u);
  EXPECT_EQ(link.seen[1].parameter(), "Ulica Đure Đakovića 12, 32000 Čačak");
}

TEST_F(SendCmdDialogTest, AReversedPeriodIsRefusedWithoutAFileAndTheDialogStaysForCorrection) {
  // Actions 4 and 8 both take a from-date and a to-date, so the same check has to guard both.
  for (const char key : {'4', '8'}) {
    ModalWatcher watcher;
    ScriptedLink link(shop_);
    TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
    dialog.Prepare(key, "caption");
    dialog.show();
    dialog.FromDate->setDate(QDate(2009, 3, 6));
    dialog.ToDate->setDate(QDate(2009, 3, 5));
    QTest::keyClick(&dialog, Qt::Key_F10);
    ASSERT_EQ(watcher.messages.size(), 1u) << key;
    EXPECT_EQ(watcher.messages[0].text, "Proverite zadate datume!!!");
    EXPECT_TRUE(link.seen.empty());
    EXPECT_TRUE(dialog.isVisible());
    // Zero tries shows that the dialog refused before any wait began, not after one that failed.
    EXPECT_EQ(dialog.LastWaitTries(), 0);

    // Corrects just the to-date. The parameter 060309-070309 then proves that the refused
    // confirmation kept the from-date the operator had entered.
    dialog.ToDate->setDate(QDate(2009, 3, 7));
    QTest::keyClick(&dialog, Qt::Key_F10);
    ASSERT_EQ(link.seen.size(), 1u);
    EXPECT_EQ(link.seen[0].parameter(), "060309-070309");
  }
}

TEST_F(SendCmdDialogTest, AFreeCommandWithoutACodeIsAConversionErrorAndSendsNothing) {
  ModalWatcher watcher;
  ScriptedLink link(shop_);
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('F', "F. Slobodna komanda");
  Type(dialog.TextField, "bez koda");
  // All three letters are filtered out, so the field stays empty and the message quotes ''. The
  // text field is filled to show that a missing code alone stops the command.
  Type(dialog.CodeField, "abc");
  QTest::keyClick(&dialog, Qt::Key_F10);
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_EQ(watcher.messages[0].text, "'' is not a valid integer value");
  EXPECT_TRUE(watcher.messages[0].error);
  EXPECT_TRUE(link.seen.empty());
  EXPECT_EQ(Listing(shop_.InboundDir()), std::vector<std::string>{});
}

TEST_F(SendCmdDialogTest, NumericFieldsTakeDigitsAndEditingKeysOnly) {
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('F', "F. Slobodna komanda");
  Type(dialog.CodeField, "1234");
  EXPECT_EQ(dialog.CodeField->text(), "123") << "three digits at most";
  // After typing, the cursor stands behind "123". Left moves it before the 3 and Delete removes
  // that digit, leaving "12".
  QTest::keyClick(dialog.CodeField, Qt::Key_Left);
  QTest::keyClick(dialog.CodeField, Qt::Key_Delete);
  EXPECT_EQ(dialog.CodeField->text(), "12");
  // Pasting is held to the same rule as typing.
  dialog.CodeField->clear();
  // Inserted text is accepted or refused as a whole: "4x" leaves nothing, whereas typing the same
  // two keys would leave the 4.
  dialog.CodeField->insert("4x");
  EXPECT_EQ(dialog.CodeField->text(), "");
  dialog.Prepare('A', "A. Ubaci depozit u kasu");
  // Each key is judged alone, so minus, point and e drop out and 1, 5 and 3 remain. The result is
  // 153, not a number read from the notation.
  Type(dialog.AmountField, "-1.5e3");
  EXPECT_EQ(dialog.AmountField->text(), "153");
}

TEST_F(SendCmdDialogTest, DisplayTestSendsTwoFilesAbout100msApartAndWaitsOnlyForTheSecond) {
  ModalWatcher watcher;
  // The first is refused; the menu never looks at its answer.
  ScriptedLink link(shop_, [](const SeenCommand& command) {
    ScriptedAnswer answer;
    // An answer that would be shown if the dialog waited for the first command. The empty message
    // list and the .err file still lying there at the end prove that it does not.
    if (command.code() == 10) answer = ScriptedAnswer::Err("Komanda 47 - Displej");
    return answer;
  });
  // The pause is measured on this clock, and the file names carry its time:
  // the machine's load cannot move either.
  constexpr auto kStep = 10ms;
  PacedClock clock(LocalTime{2009, 3, 5, 10, 30, 0, 0}, kStep);
  TFormSendCmd dialog(shop_.Machine(), clock, FastTimings());
  dialog.Prepare('K', "K. Proveri displej za kupca");
  QTest::keyClick(&dialog, Qt::Key_F10);
  ASSERT_EQ(link.seen.size(), 2u);
  EXPECT_EQ(link.seen[0].code(), 10);
  EXPECT_EQ(link.seen[1].code(), 20);
  // Turns the id, read as HHMMSSmmm, into milliseconds since midnight; 103000000 gives 37800000.
  // Subtracting ids directly would go wrong across a minute: 103059950 and 103100050 are 100 ms
  // apart, but differ by 40100 as numbers.
  const auto millisecondOfDay = [](const SeenCommand& command) {
    const std::string id = command.name.substr(4, 9);
    return ((std::stoi(id.substr(0, 2)) * 60 + std::stoi(id.substr(2, 2))) * 60 + std::stoi(id.substr(4, 2))) * 1000 +
           std::stoi(id.substr(6, 3));
  };
  EXPECT_EQ(link.seen[0].name, "Cmd_103000000.csv");
  const int apartMs = millisecondOfDay(link.seen[1]) - millisecondOfDay(link.seen[0]);
  EXPECT_GE(apartMs, 100);
  // The pause must last at least 100 ms and may overshoot by two clock steps, so 100 to 120 ms
  // pass here.
  EXPECT_LE(apartMs, 100 + 2 * kStep.count());
  EXPECT_EQ(dialog.LastCommandId(), link.seen[1].name.substr(4, 9));
  EXPECT_TRUE(watcher.messages.empty());
  const std::string first = link.seen[0].name.substr(0, 13);
  // The first command's refusal is the one file left, so the answer to the second was removed once
  // it had been read.
  EXPECT_EQ(Listing(shop_.AnswerDir()), std::vector<std::string>{first + ".err"});
}

// Places each answer at a chosen try and checks how many tries ran, what was shown and whether the
// menu has to end. An answer or refusal stops the wait at once, while a lost printer is reported
// after all 15 tries.
TEST_F(SendCmdDialogTest, TheWaitSeesTheAnswerOnTheTryAfterItCame) {
  struct Case {
    const char* name;
    std::chrono::milliseconds tryEvery;
    ScriptedAnswer answer;
    int comesDuringTry;  // the answer appears while the menu pauses before this try
    // Expected LastWaitTries. For the lost printer it is 15 although the report comes during try
    // 2.
    int tries;
    std::vector<std::string> shown;
    // Whether the dialog asks for the menu to end; it then closes itself, where after every other
    // outcome it stays open.
    bool ends;
  };
  const std::vector<Case> cases = {
      {"a link answering within 3 s, at the real pace", 1000ms, ScriptedAnswer::Ok(), 3, 3, {}, false},
      {"done late", 100ms, ScriptedAnswer::Ok(), 5, 5, {}, false},
      {"refused",
       100ms,
       ScriptedAnswer::Err("Komanda 69 - Stampa preseka stanja 2\nGreška"),
       1,
       1,
       {"Komanda 69 - Stampa preseka stanja 2\nGreška"},
       false},
      {"no answer: said so, for nobody to send it again",
       100ms,
       ScriptedAnswer::Silent(),
       1,
       15,
       {TFormSendCmd::kNoAnswerYet},
       false},
      {"lost printer: every try runs, then the menu ends",
       100ms,
       ScriptedAnswer::CommErr("Komanda 69 - Stampa preseka stanja 2\nNema veze sa printerom"),
       2,
       15,
       {"Komanda 69 - Stampa preseka stanja 2\nNema veze sa printerom"},
       true},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    shop.HoldLinkLock();
    ModalWatcher watcher;
    SendTimings timings;
    // Changes the pause between tries and leaves the other timings at their defaults. The first
    // row thus waits about three seconds of real time, the others 100 ms per try.
    timings.answerTry = c.tryEvery;
    TFormSendCmd dialog(shop.Machine(), DefaultClock(), timings);
    // The link itself stays silent; the answer comes from the handler below, which ties it to a
    // try instead of to elapsed time.
    ScriptedLink link(shop, [](const SeenCommand&) { return ScriptedAnswer::Silent(); });
    QObject::connect(&dialog, &TFormSendCmd::WaitingForAnswer, [&](int triesDone) {
      // The signal carries the number of tries already made and comes before the next one. For
      // comesDuringTry = 3 the answer is written at triesDone 2, and try 3 finds it. LastCommandId
      // is already set by then.
      if (triesDone == c.comesDuringTry - 1) link.Answer(dialog.LastCommandId(), c.answer);
    });
    dialog.Prepare('1', "1. Presek stanja - X");
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F10);
    EXPECT_EQ(dialog.LastWaitTries(), c.tries) << c.name;
    std::vector<std::string> shown;
    for (const SeenMessage& message : watcher.messages) shown.push_back(message.text.toStdString());
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(dialog.EndRequested(), c.ends) << c.name;
    EXPECT_EQ(dialog.isVisible(), !c.ends) << c.name;
    // Whatever was shown is also cleared away, Comm.err included, so that it cannot be taken for
    // the answer to a later command.
    EXPECT_EQ(Listing(shop.AnswerDir()), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(SendCmdDialogTest, ALostPrinterReportedBeforeTheCommandIsALeftoverAndEndsNothing) {
  // The link lost the printer an hour ago and was started again; it does not
  // remove that Comm.err. The X report now goes through.
  const std::string commErr = shop_.AnswerDir() + "/Comm.err";
  WriteFile(commErr, "Komanda 48 - Otvaranje fiskalnog racuna\r\nStampac se ne javlja\r\n");
  // Sets the file's time back an hour, so that it is older than the command. Freshly written, it
  // would be hard to tell from a report about this command.
  std::filesystem::last_write_time(commErr, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  ModalWatcher watcher;
  // The delay of 120 ms keeps the answer from being there at the first try, so the dialog has to
  // pass over the old Comm.err and go on waiting.
  ScriptedLink link(shop_, [](const SeenCommand&) { return ScriptedAnswer::Ok(120ms); });
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('1', "1. Presek stanja - X");
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_F10);
  EXPECT_TRUE(watcher.messages.empty());
  EXPECT_FALSE(dialog.EndRequested());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_GT(dialog.LastWaitTries(), 1) << "waited on for the answer";
  // Both files are gone: the answer just read and the old Comm.err, which the link leaves lying.
  EXPECT_EQ(Listing(shop_.AnswerDir()), std::vector<std::string>{});
}

// Running out of tries is not an error, because the command may still be carried out. A paper
// marker is mentioned when it was written during this wait; one that merely lies there from an
// earlier paper change is not.
TEST_F(SendCmdDialogTest, NoAnswerWithinTheTriesIsAWarningAndNamesThePaperWhileTheLinkWaitsForIt) {
  struct Case {
    const char* name;
    std::optional<std::chrono::seconds> paperMarkerAge;  // NoPaper.err written that long before the command
    bool paperDuringTheWait;                             // the link renews it while the menu waits
    bool paperSaid;
  };
  const Case cases[] = {
      {"a busy link", std::nullopt, false, false},
      {"paper out since a while, the link still prompting", std::nullopt, true, true},
      {"a marker from yesterday's paper change", std::chrono::hours(24), false, false},
  };
  for (const Case& c : cases) {
    MenuInstallation shop;
    shop.HoldLinkLock();
    const std::string marker = shop.AnswerDir() + "/NoPaper.err";
    if (c.paperMarkerAge) {
      WriteFile(marker, "2009-03-04 18:00:00\r\n");
      std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now() - *c.paperMarkerAge);
    }
    ModalWatcher watcher;
    // A picture of the warning as the operator gets it.
    struct BoxPicture : QObject {
      QString file;
      // Installed on the application, so it sees the Show event of a message box it holds no
      // pointer to. Returning false passes the event on, and the box opens as usual.
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
          static_cast<QWidget*>(watched)->grab().save(file);
        }
        return false;
      }
    } picture;
    picture.file = QString::fromStdString(
        ArtifactPath(c.paperDuringTheWait ? "menu-no-answer-no-paper.png" : "menu-no-answer.png"));
    TestApp().installEventFilter(&picture);
    ScriptedLink link(shop, [](const SeenCommand&) { return ScriptedAnswer::Silent(); });
    TFormSendCmd dialog(shop.Machine(), clock_, FastTimings());
    std::vector<QString> waitLines;
    QObject::connect(&dialog, &TFormSendCmd::WaitingForAnswer, [&](int triesDone) {
      // Written once two tries are over, so the marker is newer than the command and the label has
      // to change in the middle of the wait.
      if (c.paperDuringTheWait && triesDone == 2) WriteFile(marker, "2009-03-05 10:30:02\r\n");
      if (c.paperDuringTheWait && triesDone == 5) {
        dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-waiting-no-paper.png")));
      }
      // What the label said during the try before this one.
      if (triesDone > 0) waitLines.push_back(dialog.WaitLabel->isVisible() ? dialog.WaitLabel->text() : QString());
    });
    dialog.Prepare('2', "2. Dnevni izveštaj - Z");
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F10);
    ASSERT_EQ(watcher.messages.size(), 1u) << c.name;
    // The paper message comes first and the general warning follows after a blank line, so the
    // operator is told about the unanswered command in either case.
    const std::string expected = c.paperSaid ? std::string(TFormSendCmd::kNoPaper) + "\n\n" + TFormSendCmd::kNoAnswerYet
                                             : TFormSendCmd::kNoAnswerYet;
    EXPECT_EQ(watcher.messages[0].text.toStdString(), expected) << c.name;
    EXPECT_FALSE(watcher.messages[0].error) << c.name;
    EXPECT_TRUE(dialog.isVisible()) << c.name;
    EXPECT_FALSE(dialog.WaitLabel->isVisible()) << c.name << ": gone once the wait is over";
    ASSERT_EQ(waitLines.size(), 14u) << c.name;
    EXPECT_EQ(waitLines[0], "Ceka se odgovor linka... 1/15") << c.name;
    // Compares the two truth values, so a paper line that appears without cause fails just like
    // one that does not appear.
    EXPECT_EQ(waitLines.back().startsWith("Stampac nema papira!\n"), c.paperSaid) << c.name;
    EXPECT_TRUE(waitLines.back().endsWith("Ceka se odgovor linka... 14/15")) << c.name;
    TestApp().removeEventFilter(&picture);
  }
}

TEST_F(SendCmdDialogTest, ALateAnswerOfAnEarlierCommandIsNeverShownAsTheAnswerOfTheNext) {
  ModalWatcher watcher;
  ScriptedLink link(shop_, [](const SeenCommand& command) {
    // The Z report is answered at once; the X report before it never in time.
    return command.code() == 90 ? ScriptedAnswer::Ok(150ms) : ScriptedAnswer::Silent();
  });
  TFormSendCmd dialog(shop_.Machine(), DefaultClock(), FastTimings());
  dialog.Prepare('1', "1. Presek stanja - X");
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_F10);
  // Kept now, because the next confirmation replaces LastCommandId.
  const std::string first = dialog.LastCommandId();
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_EQ(watcher.messages[0].text, TFormSendCmd::kNoAnswerYet);

  dialog.Prepare('2', "2. Dnevni izveštaj - Z");
  // Connected after the X report's wait has ended, so the handler acts during the Z report's wait
  // alone. It files the refusal under the older id.
  QObject::connect(&dialog, &TFormSendCmd::WaitingForAnswer, [&](int triesDone) {
    // The X report's refusal arrives while the menu waits for the Z report.
    if (triesDone == 1) link.Answer(first, ScriptedAnswer::Err("Komanda 69 - Stampa preseka stanja 2\nGreška"));
  });
  QTest::keyClick(&dialog, Qt::Key_F10);
  EXPECT_NE(dialog.LastCommandId(), first);
  EXPECT_EQ(watcher.messages.size(), 1u) << "the Z report's success shows nothing, the X report's refusal is not its";
  // The late refusal stays where it is, since its id is not the one waited for, while the Z
  // report's own answer is gone.
  EXPECT_EQ(Listing(shop_.AnswerDir()), std::vector<std::string>{"Cmd_" + first + ".err"});
}

TEST_F(SendCmdDialogTest, StatusShowsTheTextOfF300AndLeavesThatFile) {
  const std::string status =
      "Fiskalizovan\n\"2.00SR 21MAY08 1330,AC2A\"\n2009-03-05 10:30:00\n100000000\n554412\n123456789\n0\n0\nZatvoren";
  ModalWatcher watcher;
  ScriptedLink link(shop_, [&](const SeenCommand&) {
    ScriptedAnswer answer;
    std::string lines = status;
    // Turns each line feed into CR LF. The search goes on two characters further, behind the
    // inserted pair; from the same place it would find the same line feed again and never end. The
    // first one, at 12, becomes 12 and 13, and the search resumes at 14.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2)) {
      lines.replace(at, 1, "\r\n");
    }
    answer.status = lines;
    return answer;
  });
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('M', "M. Status printera");
  QTest::keyClick(&dialog, Qt::Key_F10);
  ASSERT_EQ(watcher.messages.size(), 1u);
  // `status` has plain line feeds while the file had CR LF, so the dialog must convert the line
  // ends before showing the text.
  EXPECT_EQ(watcher.messages[0].text.toStdString(), status);
  EXPECT_EQ(Listing(shop_.AnswerDir()), std::vector<std::string>{"F_300.ok"});
}

// After the day close the operator reads how the day's books stood: in the
// close's own answer, and in the printer's status below its nine lines (from
// the link's status file), with how to acknowledge a difference.
TEST_F(SendCmdDialogTest, TheDayClosesOutcomeIsShownAfterTheCloseAndInTheStatus) {
  ModalWatcher watcher;
  ScriptedLink link(shop_, [](const SeenCommand& command) {
    ScriptedAnswer answer;
    // The answer carries text of its own, so this success is shown, unlike one without text. It is
    // information, not an error, even though the books differ.
    if (command.code() == 90)
      answer.text = "day 000041 closed: books differ (UKUPNO)\r\nUKUPNO: stampac 57.00, baza 50.00 (7.00).";
    if (command.code() == 300) {
      answer.status =
          "Fiskalizovan\r\n\"2.00SR 21MAY08 1330,AC2A\"\r\n2009-03-05 10:30:00\r\n100000000\r\n554412\r\n"
          "123456789\r\n0\r\n0\r\nZatvoren";
    }
    return answer;
  });
  TFormSendCmd dialog(shop_.Machine(), DefaultClock(), FastTimings());
  dialog.Prepare('2', "2. Dnevni izveštaj - Z");
  QTest::keyClick(&dialog, Qt::Key_F10);
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_EQ(watcher.messages[0].text.toStdString(),
            "day 000041 closed: books differ (UKUPNO)\nUKUPNO: stampac 57.00, baza 50.00 (7.00).");
  EXPECT_FALSE(watcher.messages[0].error);

  std::filesystem::create_directories(shop_.Root() + "/Logs");
  // Written after the day close has been confirmed, so the first message can come from the close's
  // own answer alone. The status action then reads summary, closing time and note from here.
  WriteFile(shop_.Root() + "/Logs/LINK_status.json",
            R"({"state":"idle","last_day_close":{"zet_id":"000041","closed_at":"2009-03-05 10:29:58",)"
            R"("books":"differ","summary":"day 000041 closed: books differ",)"
            R"("note":"UKUPNO: stampac 57.00, baza 50.00 (7.00).","attention":true}})");
  struct BoxPicture : QObject {
    QString file = QString::fromStdString(ArtifactPath("menu-status-day-close.png"));
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
        static_cast<QWidget*>(watched)->grab().save(file);
      }
      return false;
    }
  } picture;
  TestApp().installEventFilter(&picture);
  dialog.Prepare('M', "M. Status printera");
  QTest::keyClick(&dialog, Qt::Key_F10);
  TestApp().removeEventFilter(&picture);
  ASSERT_EQ(watcher.messages.size(), 2u);
  // The nine printer lines come first, then a blank line, the summary with the closing time in
  // brackets, the note, and the hint to acknowledge the difference with free command 310.
  EXPECT_EQ(watcher.messages[1].text.toStdString(),
            "Fiskalizovan\n\"2.00SR 21MAY08 1330,AC2A\"\n2009-03-05 10:30:00\n100000000\n554412\n123456789\n0\n0\n"
            "Zatvoren\n\nZatvaranje dana: day 000041 closed: books differ (2009-03-05 10:29:58)\n"
            "UKUPNO: stampac 57.00, baza 50.00 (7.00).\nRazlika nije potvrdjena: F. Slobodna komanda 310");
}

TEST_F(SendCmdDialogTest, WhileWaitingTheWindowPaintsAndTheOperatorIsIgnored) {
  ModalWatcher watcher;
  ScriptedLink link(shop_, [](const SeenCommand&) { return ScriptedAnswer::Ok(200ms); });
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('2', "2. Dnevni izveštaj - Z");
  dialog.show();

  // Paints of the text area while the menu waits.
  struct PaintCounter : QObject {
    const TFormSendCmd* dialog = nullptr;
    int paints = 0;
    // Counts paints during the wait alone; those caused by showing the dialog prove nothing about
    // it. The filter sits on the viewport because a text area receives its paint events there, not
    // on the widget itself.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && dialog->Waiting()) ++paints;
      return false;
    }
  } counter;
  counter.dialog = &dialog;
  dialog.Memo1->viewport()->installEventFilter(&counter);
  bool busyCursor = false;
  QTimer impatient;
  // The timer can fire inside the wait because the wait keeps processing events. Outside it the
  // handler does nothing, as its F10 would send a command and its Escape would close the dialog.
  QObject::connect(&impatient, &QTimer::timeout, [&] {
    if (!dialog.Waiting()) return;
    busyCursor = QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // A second confirmation, a click on the button and Escape: all dropped.
    QTest::keyClick(&dialog, Qt::Key_F10);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Requests a repaint that is delivered through the event loop, so the counter rises if the
    // wait lets events through.
    dialog.Memo1->viewport()->update();
  });
  impatient.start(30);

  QTest::keyClick(&dialog, Qt::Key_F10);
  impatient.stop();
  EXPECT_GT(dialog.LastWaitTries(), 1);
  EXPECT_TRUE(busyCursor);
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(link.seen.size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  // The override cursor is a stack shared by the whole application; one left on it would show the
  // busy cursor in every other window as well.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Once the wait is over, the keys count again.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(SendCmdDialogTest, ALinkThatStoppedWhileTheDialogStoodOpenGetsNoCommand) {
  ModalWatcher watcher;
  ScriptedLink link(shop_);
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('2', "2. Dnevni izveštaj - Z");
  // Released after Prepare on purpose: the link has to be checked at the moment of confirming, not
  // when the dialog opens.
  shop_.ReleaseLinkLock();
  QTest::keyClick(&dialog, Qt::Key_F10);
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_EQ(watcher.messages[0].text, "Link NIJE startovan!");
  EXPECT_EQ(Listing(shop_.InboundDir()), std::vector<std::string>{});
}

TEST_F(SendCmdDialogTest, WithoutAnInstallationRootTheDialogCannotBeMade) {
  // This configuration has an exchange folder but no installation root. The constructor throws, so
  // no half-made dialog can be shown.
  shop_.SetMachine("[Kalvento]\nRemote_Exch_Lnk=/srv/exch\n");
  try {
    TFormSendCmd dialog(shop_.Machine(), clock_);
    FAIL() << "made";
  } catch (const MenuError& error) {
    EXPECT_EQ(std::string(error.what()), "Nema kljuceva u registry-ju!");
  }
}

// Prepares one dialog again and again. findChildren also finds hidden controls, so the previous
// action's controls must be destroyed by the time Prepare returns; hiding them would not pass.
TEST_F(SendCmdDialogTest, EachRunRemovesThePreviousActionsControls) {
  TFormSendCmd dialog(shop_.Machine(), clock_);
  dialog.Prepare('3', "3. Mesečni izveštaj");
  EXPECT_EQ(dialog.findChildren<QComboBox*>().size(), 2);
  dialog.Prepare('4', "4. Periodični izveštaj");
  EXPECT_TRUE(dialog.findChildren<QComboBox*>().empty());
  EXPECT_EQ(dialog.findChildren<QDateEdit*>().size(), 2);
  dialog.Prepare('L', "L. Podesi zaglavlja");
  EXPECT_TRUE(dialog.findChildren<QDateEdit*>().empty());
  EXPECT_EQ(dialog.findChildren<QLineEdit*>().size(), 4);
  dialog.Prepare('J', "J. Otvori sef za novac");
  EXPECT_TRUE(dialog.findChildren<QLineEdit*>().empty());
  EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 8);
  dialog.Prepare('1', "1. Presek stanja - X");
  EXPECT_TRUE(dialog.findChildren<QRadioButton*>().empty());
  // The only label left is the wait's own line, a fixed part.
  EXPECT_EQ(dialog.findChildren<QLabel*>(), QList<QLabel*>{dialog.WaitLabel});
  // The fixed parts stay.
  EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 2);
  EXPECT_EQ(dialog.findChildren<QPlainTextEdit*>().size(), 1);
}

TEST_F(SendCmdDialogTest, LayoutConfirmationTextAndFirstFocusFollowTheAction) {
  struct Case {
    char key;
    int height;
    int buttonTop;
    const char* text;  // the first line of the confirmation text
    // Object name of the widget that has the focus first. Empty for the drawer, whose radio button
    // is recognised by its text "10" instead.
    const char* focus;
  };
  // Two sizes are in use: 280 high with the buttons at 160, and 325 high with the buttons at 225.
  // The drawer fits the lower one despite its radio buttons.
  const Case cases[] = {
      {'1', 280, 160, "PROVERITE BON i JOURNAL TRAKU!", "BitBtn1"},
      {'3', 325, 225, "PROVERITE BON i JOURNAL TRAKU!", "MonthBox"},
      {'4', 325, 225, "PROVERITE BON i JOURNAL TRAKU!", "FromDate"},
      {'6', 280, 160, "SVI ARTIKLI IZ PRINTERA BIĆE OBRISANI!", "BitBtn1"},
      {'8', 325, 225, "PONOVO POŠALJI PROMET.", "FromDate"},
      {'A', 325, 225, "UBACI DEPOZIT U KASU.", "AmountField"},
      {'F', 325, 225, "POŠALJI KOMANDU.", "CodeField"},
      {'J', 280, 160, "OTVORI SEF ZA NOVAC.", ""},
      {'K', 325, 225, "NA DISPLAY ĆE BITI PRIKAZANO", "BitBtn1"},
      {'L', 325, 225, "PROMENITE FOOTER", "HeaderLine1"},
      {'M', 280, 160, "STATUS PRINTERA.", "BitBtn1"},
      {'R', 280, 160, "UĐI U SISTEM PDV-a.", "BitBtn1"},
  };
  for (const Case& c : cases) {
    TFormSendCmd dialog(shop_.Machine(), clock_);
    dialog.Prepare(c.key, "caption");
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(400, c.height)) << c.key;
    EXPECT_EQ(dialog.BitBtn1->geometry(), QRect(18, c.buttonTop, 160, 50)) << c.key;
    EXPECT_EQ(dialog.BitBtn2->geometry(), QRect(227, c.buttonTop, 160, 50)) << c.key;
    EXPECT_EQ(dialog.Memo1->toPlainText().split('\n').first(), QString::fromUtf8(c.text)) << c.key;
    // The confirmation text is there to be read, so Tab must pass over it on the way between
    // inputs and buttons.
    EXPECT_FALSE(dialog.Memo1->focusPolicy() & Qt::TabFocus) << c.key;
    QWidget* focus = dialog.focusWidget();
    ASSERT_NE(focus, nullptr) << c.key;
    if (*c.focus != '\0') {
      EXPECT_EQ(focus->objectName(), c.focus) << c.key;
    } else {
      EXPECT_EQ(qobject_cast<QRadioButton*>(focus)->text(), "10") << c.key;
    }
    dialog.reject();
  }
}

TEST_F(SendCmdDialogTest, MonthAndDatesStartAtTodayAndTheYearListReachesTheCurrentYear) {
  TFormSendCmd dialog(shop_.Machine(), clock_);
  dialog.Prepare('3', "3. Mesečni izveštaj");
  EXPECT_EQ(dialog.MonthBox->currentText(), "MART");
  EXPECT_EQ(dialog.MonthBox->count(), 12);
  EXPECT_EQ(dialog.YearBox->currentText(), "2009");
  EXPECT_EQ(dialog.YearBox->itemText(0), "2000");
  // The list reaches 2029 even when today is in 2009; the table below covers the years in which
  // today lies beyond that end.
  EXPECT_EQ(dialog.YearBox->itemText(dialog.YearBox->count() - 1), "2029");
  dialog.Prepare('8', "8.  Vrati promet za period");
  EXPECT_EQ(dialog.FromDate->date(), QDate(2009, 3, 5));
  EXPECT_EQ(dialog.ToDate->date(), QDate(2009, 3, 5));

  struct Case {
    LocalTime now;
    const char* preset;
    const char* lastOffered;
  };
  // Up to 2029 the list keeps its usual end, from 2030 it grows to the current year, and it stops
  // at 2099. A clock in 2104 therefore presets 2099.
  const Case cases[] = {
      {LocalTime{2029, 12, 31, 23, 0, 0, 0}, "2029", "2029"},
      {LocalTime{2030, 1, 2, 8, 0, 0, 0}, "2030", "2030"},
      {LocalTime{2031, 7, 1, 8, 0, 0, 0}, "2031", "2031"},
      // Two digits of the year: the printer takes no later one.
      {LocalTime{2104, 2, 1, 8, 0, 0, 0}, "2099", "2099"},
  };
  for (const Case& c : cases) {
    FixedClock later(c.now);
    TFormSendCmd then(shop_.Machine(), later);
    then.Prepare('3', "3. Mesečni izveštaj");
    EXPECT_EQ(then.YearBox->currentText(), c.preset) << c.now.year;
    EXPECT_EQ(then.YearBox->itemText(then.YearBox->count() - 1), c.lastOffered) << c.now.year;
    EXPECT_EQ(then.MonthBox->currentIndex(), c.now.month - 1) << c.now.year;
  }

  // Confirming in 2030 asks for that year's month.
  ModalWatcher watcher;
  ScriptedLink link(shop_);
  // 2030 is the first year beyond the usual list. Confirming without touching the inputs proves
  // that the extended entry is also used for the dates: April gives 010430-300430.
  FixedClock in2030(LocalTime{2030, 4, 15, 9, 0, 0, 0});
  TFormSendCmd confirmed(shop_.Machine(), in2030, FastTimings());
  confirmed.Prepare('3', "3. Mesečni izveštaj");
  QTest::keyClick(&confirmed, Qt::Key_F10);
  ASSERT_EQ(link.seen.size(), 1u);
  EXPECT_EQ(link.seen[0].parameter(), "010430-300430");
}

TEST_F(SendCmdDialogTest, F10ConfirmsAlsoWithAMonthListOrACalendarOpenTakingWhatItHighlights) {
  struct Case {
    const char* name;
    char key;
    // The open popup has the keyboard, so F10 must be sent to the widget returned here and not to
    // the dialog.
    std::function<QWidget*(TFormSendCmd&)> openAndMove;  // gives the widget with the keyboard
    std::string parameter;
  };
  const Case cases[] = {
      {"month list: MART, down to APRIL", '3',
       [](TFormSendCmd& d) {
         d.MonthBox->showPopup();
         // Moves the highlight in the open list without choosing the entry. Confirming must take
         // the highlighted APRIL, not the MART still set in the closed box.
         QTest::keyClick(d.MonthBox->view(), Qt::Key_Down);
         return d.MonthBox->view();
       },
       "010409-300409"},
      {"year list: 2009, up to 2008", '3',
       [](TFormSendCmd& d) {
         d.YearBox->showPopup();
         // The years ascend, so Up leads from 2009 to 2008, and the preset March becomes
         // 010308-310308.
         QTest::keyClick(d.YearBox->view(), Qt::Key_Up);
         return d.YearBox->view();
       },
       "010308-310308"},
      {"calendar of the from-date: a day back", '4',
       [](TFormSendCmd& d) {
         // The calendar opens with the arrow button at the field's right.
         QTest::mouseClick(d.FromDate, Qt::LeftButton, Qt::NoModifier,
                           QPoint(d.FromDate->width() - 6, d.FromDate->height() / 2));
         QCalendarWidget* calendar = d.FromDate->calendarWidget();
         // The key has to go to the part of the calendar that handles arrows. That is its focused
         // child if there is one, otherwise the calendar itself. Left moves from 5 to 4 March, and
         // the to-date keeps its preset.
         QWidget* grid = calendar->focusWidget() != nullptr ? calendar->focusWidget() : calendar;
         QTest::keyClick(grid, Qt::Key_Left);
         return grid;
       },
       "040309-050309"},
  };
  for (const Case& c : cases) {
    ModalWatcher watcher;
    ScriptedLink link(shop_);
    TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
    dialog.Prepare(c.key, "caption");
    dialog.show();
    QWidget* keyboard = c.openAndMove(dialog);
    // Makes sure that a popup is really open; without one F10 would take the ordinary way and the
    // row would prove nothing.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << c.name;
    QTest::keyClick(keyboard, Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name;
    ASSERT_EQ(link.seen.size(), 1u) << c.name;
    EXPECT_EQ(link.seen[0].parameter(), c.parameter) << c.name;
    EXPECT_TRUE(watcher.messages.empty()) << c.name;
    dialog.reject();
  }
}

TEST_F(SendCmdDialogTest, NoButtonIsDrawnAsTheDefaultAndEnterPressesOnlyAFocusedButton) {
  ModalWatcher watcher;
  ScriptedLink link(shop_);
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  for (const char key : {'A', 'F', 'L', '3', '4', '1'}) {
    dialog.Prepare(key, "caption");
    dialog.show();
    // QDialog can make a push button its default, and Enter in an input field would then press it.
    // Even '1', which focuses BitBtn1, must not mark it as the default.
    EXPECT_FALSE(dialog.BitBtn1->isDefault()) << key;
    EXPECT_FALSE(dialog.BitBtn2->isDefault()) << key;
    dialog.hide();
  }
  // '1' puts the focus on "POTVRDI (F10)": Enter there confirms.
  dialog.Prepare('1', "1. Presek stanja - X");
  dialog.show();
  ASSERT_EQ(dialog.focusWidget(), dialog.BitBtn1);
  QTest::keyClick(dialog.BitBtn1, Qt::Key_Return);
  // One command after all the Prepare, show and hide rounds above: Enter on the focused button
  // sent it, and nothing before did.
  EXPECT_EQ(link.seen.size(), 1u);
  dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-1.png")));
  dialog.Prepare('A', "A. Ubaci depozit u kasu");
  dialog.show();
  Type(dialog.AmountField, "500");
  dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-A.png")));
  dialog.reject();
}

TEST_F(SendCmdDialogTest, InputIsHeldToWhatTheLinkAndThePrinterUse) {
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('F', "F. Slobodna komanda");
  Type(dialog.TextField, QString(45, 'x'));
  EXPECT_EQ(dialog.TextField->text().size(), 40) << "the link uses the first 40 characters";
  for (const char key : {'4', '8'}) {
    dialog.Prepare(key, "caption");
    for (QDateEdit* date : {dialog.FromDate.data(), dialog.ToDate.data()}) {
      // Two digits of the year: 1999 would be read as 2099.
      EXPECT_EQ(date->minimumDate(), QDate(2000, 1, 1)) << key;
      EXPECT_EQ(date->maximumDate(), QDate(2099, 12, 31)) << key;
      // A date before the range is moved to its first day, so 31 December 1999 becomes 1 January
      // 2000 and cannot go out as 311299.
      date->setDate(QDate(1999, 12, 31));
      EXPECT_EQ(date->date(), QDate(2000, 1, 1)) << key;
    }
  }
}

TEST_F(SendCmdDialogTest, EnterInAFieldDoesNotConfirm) {
  ScriptedLink link(shop_);
  TFormSendCmd dialog(shop_.Machine(), clock_, FastTimings());
  dialog.Prepare('A', "A. Ubaci depozit u kasu");
  dialog.show();
  Type(dialog.AmountField, "500");
  QTest::keyClick(dialog.AmountField, Qt::Key_Return);
  // Gives a command sent by mistake time to reach the link, so that the empty `seen` below means
  // something.
  QTest::qWait(50);
  EXPECT_TRUE(link.seen.empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SendCmdDialogTest, ScreenshotsOfTheMonthHeaderAndDisplayDialogs) {
  TFormSendCmd dialog(shop_.Machine(), clock_);
  dialog.Prepare('3', "3. Mesečni izveštaj");
  dialog.show();
  // Here the result of saving is checked, so a picture that cannot be written fails the test; the
  // pictures taken in the other tests are by-products. No link is needed, since nothing is
  // confirmed.
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-3.png"))));
  dialog.Prepare('L', "L. Podesi zaglavlja");
  Type(dialog.HeaderLines[0], "Prodavnica Čačak d.o.o.");
  Type(dialog.HeaderLines[1], "Ulica Đure Đakovića 12");
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-L.png"))));
  dialog.Prepare('K', "K. Proveri displej za kupca");
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(ArtifactPath("menu-dialog-K.png"))));
  dialog.reject();
}

}  // namespace
}  // namespace kalvento::test
