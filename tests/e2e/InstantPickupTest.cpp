// The link started in this process, with a poll interval of its own: a file
// that arrives in the inbound folder is taken at once by the folder's watch,
// and the poll still takes over where the watch sees nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "LinkInstallation.h"
#include "Mainlink.h"

namespace kalvento::e2e {
namespace {

// Far beyond any wait below: a file taken within one of those waits was
// taken because the watch reported it.
constexpr auto kNoPoll = std::chrono::hours(1);
constexpr auto kReaction = 10s;

class InstantPickupTest : public ::testing::Test {
 protected:
  explicit InstantPickupTest(std::vector<std::string> simulatorArguments = {}) : shop_(std::move(simulatorArguments)) {
    ::setenv("KALVENTO_LOCK_DIR", shop_.LockDir().c_str(), 1);
  }
  ~InstantPickupTest() override {
    if (link_ != nullptr) link_->Close1Click();
  }

  // Starts the link with `poll` between passes; it has finished its
  // start-up when this returns.
  void Start(std::chrono::milliseconds poll) {
    link_ = std::make_unique<TFormMainLINK>(TFormMainLINK::Mode::Headless, MachineSettings(shop_.ConfPath()), errors_);
    link_->Timer1.setInterval(poll);
    QTimer::singleShot(0, link_.get(), &TFormMainLINK::FormShow);
    ASSERT_TRUE(Pump([&] { return link_->TimerActive(); }, 60s)) << errors_.str();
  }

  // Runs the link's event loop until `condition` holds or `timeout` passed.
  static bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QTimer tick;  // wakes the loop to look at the condition
    tick.start(10);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return condition();
  }
  bool Answered(const std::string& name, std::chrono::milliseconds timeout = kReaction) {
    return Pump([&] { return shop_.Answer(name).has_value(); }, timeout);
  }

  int argc_ = 1;
  char name_[20] = "InstantPickupTest";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  LinkInstallation shop_;
  std::ostringstream errors_;
  std::unique_ptr<TFormMainLINK> link_;
};

TEST_F(InstantPickupTest, AFileRenamedInIsTakenWithoutWaitingForThePoll) {
  Start(kNoPoll);
  shop_.Drop("CMD_1.csv", "999\r\n");
  EXPECT_TRUE(Answered("CMD_1.ok")) << errors_.str();
  // And again once the link is idle after a pass.
  shop_.Drop("CMD_2.csv", "999\r\n");
  EXPECT_TRUE(Answered("CMD_2.ok")) << errors_.str();
}

TEST_F(InstantPickupTest, AFileWrittenSlowlyInPlaceIsTakenOnlyOnceClosed) {
  Start(20ms);  // passes one after another while the producer writes
  const std::string path = shop_.InboundDir() + "/CMD_3.csv";
  const int writer = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(writer, 0);
  for (const char* part : {"9", "9", "9\r"}) {
    ASSERT_EQ(::write(writer, part, std::strlen(part)), static_cast<ssize_t>(std::strlen(part)));
    Pump([] { return false; }, 300ms);
    EXPECT_TRUE(shop_.Waiting("CMD_3.csv"));
    EXPECT_EQ(shop_.AnswerNames(), std::vector<std::string>{});
  }
  ASSERT_EQ(::write(writer, "\n", 1), 1);
  // Only the close can bring it in now.
  link_->Timer1.setInterval(kNoPoll);
  ::close(writer);
  EXPECT_TRUE(Answered("CMD_3.ok")) << errors_.str();
  EXPECT_EQ(shop_.AnswerNames(), std::vector<std::string>{"CMD_3.ok"});
}

TEST_F(InstantPickupTest, TheWatchLostWithItsFolderLeavesThePollWhichPlacesItAgain) {
  Start(300ms);
  const std::string inbound = shop_.InboundDir();
  std::filesystem::rename(inbound, inbound + ".old");
  std::filesystem::create_directory(inbound);
  shop_.Drop("CMD_4.csv", "999\r\n");
  EXPECT_TRUE(Answered("CMD_4.ok")) << errors_.str();

  // The pass that took it watches the new folder.
  link_->Timer1.setInterval(kNoPoll);
  shop_.Drop("CMD_5.csv", "999\r\n");
  EXPECT_TRUE(Answered("CMD_5.ok")) << errors_.str();
}

// Commands the printer carried out from journal entry `from` on, each run of
// the same command once.
std::vector<int> CommandRuns(LinkInstallation& shop, std::size_t from, const std::vector<int>& of) {
  std::vector<int> runs;
  const auto requests = shop.Printer().Printed("request");
  for (std::size_t i = from; i < requests.size(); ++i) {
    if (requests[i].value("refused", false)) continue;
    const int command = requests[i].at("cmd").get<int>();
    if (std::find(of.begin(), of.end(), command) == of.end()) continue;
    if (runs.empty() || runs.back() != command) runs.push_back(command);
  }
  return runs;
}

class PacedPickupTest : public InstantPickupTest {
 protected:
  PacedPickupTest() : InstantPickupTest({"--pace"}) {}
};

TEST_F(PacedPickupTest, FilesDroppedDuringAPassAreTakenRightAfterItInThePassesOrder) {
  Start(kNoPoll);
  const std::size_t before = shop_.Printer().Printed("request").size();
  std::vector<std::string> sales;
  for (int line = 1; line <= 20; ++line) {
    sales.push_back(std::to_string(4000 + line) + ",0,Artikal-" + std::to_string(line) + ",1.00,1");
  }

  // While the long receipt prints (its pass under way), three more files
  // arrive, the command last.
  const std::string text = LinkInstallation::ConvertedPacket("TXT_3.csv", "\"Hvala na poseti\"\r\n");
  const std::string receipt = LinkInstallation::ConvertedPacket("ABC_2.csv", ReceiptCsv({"4001,0,Artikal-1,1.00,1"}));
  std::atomic<bool> droppedDuringPass = false;
  std::thread producer([&] {
    // The long receipt is being printed once its fiscal receipt is open (its
    // claimed file is gone by then: loaded into the database in an instant).
    const auto opened = [&] { return CommandRuns(shop_, before, {48}).size() == 1; };
    if (!LinkInstallation::WaitUntil(opened, 30s)) return;
    shop_.Drop("TXT_3.mlx", text);
    shop_.Drop("ABC_2.mlx", receipt);
    shop_.Drop("CMD_2.csv", "70\r\n");  // 70: beep (printer command 80)
    droppedDuringPass = !shop_.Answer("ABC_1.ok").has_value();
  });
  shop_.Drop("ABC_1.mlx", LinkInstallation::ConvertedPacket("ABC_1.csv", ReceiptCsv(sales)));
  const bool allAnswered = Pump(
      [&] {
        return shop_.Answer("ABC_1.ok") && shop_.Answer("TXT_3.ok") && shop_.Answer("ABC_2.ok") &&
               shop_.Answer("CMD_2.ok");
      },
      120s);
  producer.join();
  ASSERT_TRUE(allAnswered) << errors_.str() << "answers: " << ::testing::PrintToString(shop_.AnswerNames())
                           << " ABC_1.err: " << shop_.Answer("ABC_1.err").value_or("-")
                           << "; waiting: " << ::testing::PrintToString(shop_.InboundListing());
  ASSERT_TRUE(droppedDuringPass);

  // 48 opens a fiscal receipt, 80 beeps, 38 prints a text line.
  EXPECT_EQ(CommandRuns(shop_, before, {48, 80, 38}), (std::vector<int>{48, 80, 48, 38}));
}

}  // namespace
}  // namespace kalvento::e2e
