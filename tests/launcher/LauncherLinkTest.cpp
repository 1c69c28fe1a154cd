// End to end: the launcher starts the real link service on a throw-away
// installation with the simulated printer, as an operator does at the till.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "LinkInstallation.h"
#include "Mainlink.h"
#include "Mainstarter.h"
#include "NamedMutex.h"

namespace kalvento::e2e {
namespace {

// The started programs are not the test's children: they are stopped by
// their process id when the test ends, however it ends.
class StartedPrograms {
 public:
  ~StartedPrograms() {
    for (const std::int64_t pid : pids_) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  void Add(std::int64_t pid) { pids_.push_back(pid); }

 private:
  std::vector<std::int64_t> pids_;
};

TEST(LauncherLinkTest, KeyOneStartsTheLinkWhichThenAnswersAndASecondPressOnlyCallsItToTheFront) {
  LinkInstallation shop;
  ::setenv("KALVENTO_CONF", shop.ConfPath().c_str(), 1);
  ::setenv("KALVENTO_LOCK_DIR", shop.LockDir().c_str(), 1);
  const std::string run = shop.Root() + "/Run";
  std::filesystem::create_directories(run);
  std::filesystem::create_symlink(KALVENTO_BROVINTA, run + "/Brovinta");

  int argc = 1;
  char name[] = "LauncherLinkTest";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  StartedPrograms started;
  TFormMainStarter launcher(MachineSettings(shop.ConfPath()));
  launcher.show();
  int messages = 0;
  QTimer watch;  // any message would be a failure here: count and close it
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (launcher.MsgDlg().isVisible()) {
      ++messages;
      launcher.MsgDlg().reject();
    }
  });
  watch.start(20);

  QTest::keyClick(&launcher, Qt::Key_1);
  ASSERT_TRUE(launcher.LastStartedProcess().has_value());
  const std::int64_t link = *launcher.LastStartedProcess();
  started.Add(link);
  ASSERT_TRUE(LinkInstallation::WaitUntil([] { return NamedMutex::Exists(TFormMainLINK::kStartedMutexName); }, 60s));
  shop.Drop("CMD_1.csv", "80\r\n");  // an X report
  EXPECT_TRUE(shop.WaitForAnswer("CMD_1.ok", 60s));

  // The link refuses to run twice: the second one asks the first to the front and ends.
  QTest::keyClick(&launcher, Qt::Key_1);
  ASSERT_TRUE(launcher.LastStartedProcess().has_value());
  const std::int64_t second = *launcher.LastStartedProcess();
  started.Add(second);
  EXPECT_NE(second, link);
  EXPECT_TRUE(LinkInstallation::WaitUntil([&] { return ::kill(static_cast<pid_t>(second), 0) != 0; }, 30s));
  EXPECT_EQ(::kill(static_cast<pid_t>(link), 0), 0) << "the first link runs on";
  EXPECT_TRUE(launcher.isVisible());

  ASSERT_EQ(::kill(static_cast<pid_t>(link), SIGTERM), 0);
  EXPECT_TRUE(LinkInstallation::WaitUntil([] { return !NamedMutex::Exists(TFormMainLINK::kStartedMutexName); }, 60s));
  QApplication::processEvents();
  EXPECT_EQ(messages, 0);
}

}  // namespace
}  // namespace kalvento::e2e
