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

// Starts the program with the given environment changes ("NAME=value" sets,
// "NAME" removes) and collects what it writes until it ends or `patience`
// is over; a program still running then is killed.
std::pair<std::optional<int>, std::string> RunMenu(const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment,
                                                   std::chrono::milliseconds patience, const std::string& until = {}) {
  // Everything the child needs is made before the fork: between fork and
  // exec a child of a threaded process may only make plain system calls.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  for (const std::string& change : environment) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{KALVENTO_BROVINTA_MENU};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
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
  const auto [status, output] = RunMenu(
      {}, {"QT_QPA_PLATFORM=offscreen", "KALVENTO_CONF=" + shop.ConfPath(), "KALVENTO_LOCK_DIR=" + shop.LockDir()},
      std::chrono::seconds(30), "Link NIJE startovan!\n");
  EXPECT_NE(output.find("Brovinta_MENU: Link NIJE startovan!\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Nema kljuceva"), std::string::npos) << output;
  EXPECT_FALSE(status.has_value()) << "the box stays until the operator closes it";
}

}  // namespace
}  // namespace kalvento::test
