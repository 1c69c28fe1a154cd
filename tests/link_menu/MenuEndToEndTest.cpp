// The menu against the real link: Brovinta runs as a process on a throw-away
// installation with fp550-sim as its printer; the menu window runs here
// offscreen, and the operator's keys are sent to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "CommandCodes.h"
#include "LinkInstallation.h"
#include "Mainlinkmenu.h"
#include "MenuTestSupport.h"

namespace kalvento::e2e {
namespace {

using test::ModalWatcher;

class MenuEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link is forked before the application object starts threads of its
    // own: a child forked from a threaded process may hang before it execs.
    shop_.Start();
    // A failed assertion here ends SetUp and the test body is skipped, so no test runs with an
    // empty watcher_. TearDown still runs.
    ASSERT_TRUE(shop_.WaitReady()) << shop_.Output();
    ::setenv("KALVENTO_LOCK_DIR", shop_.LockDir().c_str(), 1);
    test::TestApp();
    watcher_.emplace();
  }
  // The variable belongs to the whole process and would otherwise lead later tests to this test's
  // lock folder.
  void TearDown() override { ::unsetenv("KALVENTO_LOCK_DIR"); }

  // The default timings are the menu's real ones, which a real link process needs; a test passes
  // shorter ones when it expects no answer.
  std::unique_ptr<TFormMainLinkMenu> OpenMenu(SendTimings timings = {}) {
    auto menu = std::make_unique<TFormMainLinkMenu>(MachineSettings(shop_.ConfPath()), DefaultClock(), timings);
    menu->show();
    return menu;
  }

  // The operator presses `key` in the menu, fills the dialog, confirms with
  // F10 and, once the menu has the answer, leaves the dialog with Escape.
  void Act(TFormMainLinkMenu& menu, char key, std::function<void(TFormSendCmd&)> fill = {}) {
    // `fill` is captured by value because the handler stays in the watcher after Act has returned.
    watcher_->onDialog = [fill](TFormSendCmd& dialog) {
      if (fill) fill(dialog);
      QTest::keyClick(&dialog, Qt::Key_F10);
      // After a lost printer the dialog has already closed itself, and Escape must not go to a
      // hidden window.
      if (dialog.isVisible()) QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    // Returns when the modal dialog is closed, so a test can check the outcome right after Act.
    QTest::keyClick(&menu, key);
  }

  // Printer commands carried out since journal entry `from`: (command, data).
  std::vector<std::pair<int, std::string>> Executed(std::size_t from = 0) {
    std::vector<std::pair<int, std::string>> commands;
    const auto requests = shop_.Printer().Printed("request");
    for (std::size_t i = from; i < requests.size(); ++i) {
      if (requests[i].value("refused", false)) continue;
      commands.emplace_back(static_cast<int>(requests[i].at("cmd").get<std::int64_t>()),
                            requests[i].at("data").get<std::string>());
    }
    return commands;
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& message : watcher_->messages) texts.push_back(message.text.toStdString());
    return texts;
  }

  LinkInstallation shop_;
  // Optional so that it can be built late: the watcher's constructor creates the QApplication, and
  // a plain member would do that before SetUp starts the link.
  std::optional<ModalWatcher> watcher_;
};

TEST_F(MenuEndToEndTest, StatusShowsTheNineLinesOfThePrinterStatus) {
  auto menu = OpenMenu();
  Act(*menu, 'M');
  ASSERT_EQ(watcher_->messages.size(), 1u) << shop_.Output();
  const QStringList lines = watcher_->messages[0].text.split('\n');
  // Asserted, because the checks below read up to lines[8].
  ASSERT_EQ(lines.size(), 9) << watcher_->messages[0].text.toStdString();
  EXPECT_EQ(lines[0], "Fiskalizovan");
  EXPECT_EQ(lines[1], "\"2.00SR 21MAY08 1330,AC2A\"");
  EXPECT_EQ(lines[8], "Zatvoren");
  EXPECT_FALSE(watcher_->messages[0].error);
  // The status file stays for whoever else reads it; the command's answer is gone.
  EXPECT_TRUE(shop_.Answer("F_300.ok").has_value());
  EXPECT_FALSE(shop_.Answer("Cmd_" + menu->SendCmd().LastCommandId() + ".ok").has_value());
  EXPECT_TRUE(menu->isVisible());
}

TEST_F(MenuEndToEndTest, DayCloseFromTheMenuPrintsTheZReportAndClosesTheDayInTheDatabase) {
  shop_.Drop("ABC_1.csv", ReceiptCsv({"1001,0,Hleb,45.00,2"}));
  ASSERT_TRUE(shop_.WaitForAnswer("ABC_1.ok")) << shop_.Output();
  const std::string day = shop_.Scalar("select zet_id from zets where dtm_tran is null");
  ASSERT_EQ(day.size(), 6u) << day;

  auto menu = OpenMenu();
  Act(*menu, '2');
  // The close's answer tells how the day's books stood.
  EXPECT_EQ(Shown(), std::vector<std::string>{"day " + day + " closed: books agree"});
  const auto reports = shop_.Printer().Printed("report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].at("kind").get<std::string>(), "Z");
  EXPECT_NE(shop_.Scalar("select dtm_tran from zets where zet_id = '" + day + "'"), "<null>");
  EXPECT_EQ(shop_.Scalar("select fp_iznos from zets where zet_id = '" + day + "'"), "90.00");
}

TEST_F(MenuEndToEndTest, ADepositReachesThePrinterAndAWithdrawalItRefusesShowsTheLinksText) {
  auto menu = OpenMenu();
  // The journal already holds requests from the link's start, so only those after this point are
  // counted.
  const std::size_t before = shop_.Printer().Printed("request").size();
  Act(*menu, 'A', [](TFormSendCmd& dialog) { QTest::keyClicks(dialog.AmountField.data(), "500"); });
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  // Key A must arrive at the printer as one command 70 with the amount as its data.
  EXPECT_EQ(Executed(before), (std::vector<std::pair<int, std::string>>{{70, "500"}}));

  Act(*menu, 'B', [](TFormSendCmd& dialog) { QTest::keyClicks(dialog.AmountField.data(), "999999"); });
  ASSERT_EQ(watcher_->messages.size(), 1u);
  // Only the first line is compared; the rest of the link's text is left open.
  EXPECT_TRUE(watcher_->messages[0].text.startsWith("Komanda 70 - Depozit\n")) << Shown()[0];
  // The refused withdrawal is filtered out by Executed, so the count stays at the deposit alone.
  EXPECT_EQ(Executed(before).size(), 1u);
  EXPECT_FALSE(shop_.Answer("Cmd_" + menu->SendCmd().LastCommandId() + ".err").has_value());
  EXPECT_TRUE(menu->isVisible());
}

TEST_F(MenuEndToEndTest, WithTheLinkStoppedTheNextActionIsRefusedAndTheMenuStaysOpen) {
  auto menu = OpenMenu();
  shop_.Signal(SIGTERM);
  // The exit is awaited before the key is pressed; while the process is still shutting down, the
  // menu could find the link running.
  ASSERT_EQ(shop_.WaitExit(10s), 0) << shop_.Output();
  Act(*menu, '1');
  EXPECT_EQ(Shown(), std::vector<std::string>{"Link NIJE startovan!"});
  EXPECT_TRUE(watcher_->dialogs.empty());
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(shop_.InboundListing(), std::vector<std::string>{});
}

TEST_F(MenuEndToEndTest, ALinkThatLosesThePrinterEndsTheMenu) {
  auto menu = OpenMenu();
  // The link stays up at this point and learns of the loss only when it tries to carry out the
  // next command.
  shop_.Printer().Control(R"({"power":"off"})");
  Act(*menu, '1');
  // The link gives up as well and ends with exit code 1, unlike the 0 of an ordered stop.
  EXPECT_EQ(shop_.WaitExit(30s), 1) << shop_.Output();
  ASSERT_EQ(watcher_->messages.size(), 1u) << shop_.Output();
  EXPECT_TRUE(watcher_->messages[0].error);
  EXPECT_TRUE(watcher_->messages[0].text.startsWith("Komanda 69")) << Shown()[0];
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(shop_.Answer("Comm.err").has_value()) << "the menu took it";
}

TEST_F(MenuEndToEndTest, WithARemoteExchangeRootTheMenuStillWritesBelowTheInstallation) {
  const std::string remote = shop_.Root() + "/../remote";
  std::filesystem::create_directories(remote + "/To_FP");
  std::filesystem::create_directories(remote + "/From_FP");
  std::string conf = test::ReadFile(shop_.ConfPath());
  conf.replace(conf.find("[Kalvento]\n"), 11, "[Kalvento]\nRemote_Exch_Lnk=" + remote + "\n");
  test::WriteFile(shop_.ConfPath(), conf);

  SendTimings quick;
  quick.answerTry = 200ms;
  quick.answerTries = 3;
  auto menu = OpenMenu(quick);
  Act(*menu, '1');
  const std::string id = menu->SendCmd().LastCommandId();
  ASSERT_EQ(id.size(), 9u);
  EXPECT_EQ(shop_.InboundListing(), std::vector<std::string>{"Cmd_" + id + ".csv"});
  EXPECT_EQ(test::Listing(remote + "/To_FP"), std::vector<std::string>{});
  // No answer comes below the installation: the operator is told so.
  EXPECT_EQ(Shown(), std::vector<std::string>{TFormSendCmd::kNoAnswerYet});
  // The link itself works on the remote folders meanwhile.
  test::WriteFile(remote + "/To_FP/CMD_probe.csv", std::to_string(command::kReadinessProbe) + "\r\n");
  EXPECT_TRUE(
      LinkInstallation::WaitUntil([&] { return std::filesystem::exists(remote + "/From_FP/CMD_probe.ok"); }, 20s));
  EXPECT_TRUE(shop_.Printer().Printed("report").empty());
}

}  // namespace
}  // namespace kalvento::e2e
