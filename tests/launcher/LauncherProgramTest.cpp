// The program Pokretalnik itself, as the desktop starts it (offscreen).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <string>
#include <thread>

#include "FocusChannel.h"
#include "KalventoVersion.h"
#include "LauncherInstall.h"
#include "Mainstarter.h"
#include "NamedMutex.h"

namespace kalvento {
namespace {

using testing::LauncherInstall;
using namespace std::chrono_literals;

// Built on the first call and never deleted. QCoreApplication takes argc by reference and goes on
// using argv, so both are static and live as long as it does.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "launcher-program-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

class LauncherProgramTest : public ::testing::Test {
 protected:
  // The members are ready before this body runs, so the machine file's path can go straight into
  // the environment copy.
  LauncherProgramTest() {
    App();
    environment_.insert("KALVENTO_CONF", QString::fromStdString(install_.Machine().Path()));
  }

  // Starts Pokretalnik with `arguments`; the caller waits for it.
  void Start(QProcess& program, const QStringList& arguments = {}) const {
    // Must come before start(), which hands the environment to the new process.
    program.setProcessEnvironment(environment_);
    program.start(KALVENTO_POKRETALNIK, arguments);
    // A failure here leaves only Start, not the calling test, so callers still check
    // waitForFinished or wait for a sign of life.
    ASSERT_TRUE(program.waitForStarted());
  }

  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    // Uses the steady clock, so setting the system time cannot stretch or cut the wait. The
    // condition is tested before the limit, at least once even with a limit of zero.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  LauncherInstall install_;
  // Declared after install_, so the copy is taken once install_ is built and holds any variable it
  // has set by then.
  QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(LauncherProgramTest, CommandLine) {
  const struct {
    QStringList arguments;
    int status;
    std::string out;
    std::string error;
  } cases[] = {
      {{"--version"}, 0, std::string("Pokretalnik ") + kKalventoVersion + "\n", ""},
      {{"--help"}, 2, "", "usage: Pokretalnik [--version]\n"},
      {{"STARTER.INI"}, 2, "", "usage: Pokretalnik [--version]\n"},
  };
  for (const auto& c : cases) {
    QProcess program;
    Start(program, c.arguments);
    ASSERT_TRUE(program.waitForFinished(20000)) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(program.exitCode(), c.status) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.out);
    EXPECT_EQ(program.readAllStandardError().toStdString(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(install_.IniPath())) << "nothing started";
}

TEST_F(LauncherProgramTest, SecondStartEndsAtOnceAndTheFirstRunsOn) {
  // If an assertion ends the test early, QProcess's destructor kills the process that still runs.
  QProcess first;
  Start(first);
  // Running: it holds the lock and listens for the focus message.
  ASSERT_TRUE(WaitUntil([&] {
    return NamedMutex::Exists(TFormMainStarter::kStartedMutexName) &&
           std::filesystem::exists(FocusChannel::SocketPath(TFormMainStarter::kFocusName));
  })) << first.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(install_.IniPath()));

  // Two rounds show that answering one second start leaves the first able to turn away the next.
  for (int again = 1; again <= 2; ++again) {
    QProcess second;
    Start(second);
    ASSERT_TRUE(second.waitForFinished(20000)) << "start " << again;
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(second.readAllStandardError(), "");
    EXPECT_EQ(first.state(), QProcess::Running);
  }

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_FALSE(NamedMutex::Exists(TFormMainStarter::kStartedMutexName));
}

TEST_F(LauncherProgramTest, WithoutADisplayItSaysSo) {
  // Removed from the fixture's copy only; the test process keeps its own variables.
  // QT_QPA_PLATFORM has to go too, since it could select the offscreen platform, which needs no
  // display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment_.remove(name);
  QProcess program;
  Start(program);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(program.readAllStandardError().toStdString(),
            "Pokretalnik: no display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
  EXPECT_FALSE(NamedMutex::Exists(TFormMainStarter::kStartedMutexName));
}

}  // namespace
}  // namespace kalvento
