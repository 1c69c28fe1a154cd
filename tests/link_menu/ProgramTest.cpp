// The program Brovinta_MENU itself, as the launcher and the applications
// menu start it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "KalventoVersion.h"
#include "MenuTestSupport.h"

namespace kalvento::test {
namespace {

struct Run {
  pid_t pid = -1;
  std::string output;  // standard output and error
};

// Starts the program with the given environment changes ("NAME=value" sets,
// "NAME" removes) and collects what it writes until it ends or `patience`
// is over; a program still running then is killed.
std::pair<std::optional<int>, std::string> RunMenu(const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment,
                                                   std::chrono::milliseconds patience, const std::string& until = {}) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    for (const std::string& entry : environment) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
      }
    }
    std::vector<char*> argv{const_cast<char*>(KALVENTO_BROVINTA_MENU)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(KALVENTO_BROVINTA_MENU, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  std::string output;
  std::optional<int> status;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    int raw = 0;
    if (::waitpid(child, &raw, WNOHANG) == child) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
      break;
    }
    if (!until.empty() && output.find(until) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(pipeFds[0]);
  return {status, output};
}

TEST(ProgramTest, VersionAndCommandLine) {
  const auto [status, output] = RunMenu({"--version"}, {}, std::chrono::seconds(20));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, std::string("Brovinta_MENU ") + kKalventoVersion + "\n");

  const auto [wrongStatus, wrongOutput] = RunMenu({"--bogus"}, {}, std::chrono::seconds(20));
  EXPECT_EQ(wrongStatus, 2);
  EXPECT_EQ(wrongOutput, "usage: Brovinta_MENU [--version]\n");
}

TEST(ProgramTest, WithoutADisplayItSaysSoInsteadOfFailingInTheWindowSystem) {
  const auto [status, output] =
      RunMenu({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, std::chrono::seconds(20));
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("no display"), std::string::npos) << output;
}

TEST(ProgramTest, WithoutTheLinkItShowsWhyAndDoesNotOpenTheMenu) {
  MenuInstallation shop;
  // The error box waits for the operator; the test reads the reason on
  // standard error and ends the program.
  const auto [status, output] =
      RunMenu({}, {"QT_QPA_PLATFORM=offscreen", "KALVENTO_CONF=" + shop.ConfPath(), "KALVENTO_LOCK_DIR=" + shop.LockDir()},
              std::chrono::seconds(30), "Link NIJE startovan!");
  EXPECT_NE(output.find("Brovinta_MENU: Link NIJE startovan!\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Nema kljuceva"), std::string::npos) << output;
  EXPECT_FALSE(status.has_value()) << "the box stays until the operator closes it";
}

}  // namespace
}  // namespace kalvento::test
