#include "SimulatorFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Journal.h"

extern char** environ;

namespace kalvento::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 10s;

// Where the simulator keeps its files. It writes its journal (and, when the
// printer's memory changed, its state) before every reply, as the tests that
// read the journal right after an answer need. On a disk busy with other
// tests' synchronous writes such a write can wait seconds for the file
// system's journal, longer than the host's 1.4 s wait for a reply, and the
// test would see retries it never injected. A memory-backed folder keeps the
// simulator answering in a printer's time; without one, the temporary folder.
fs::path ScratchRoot() {
  const fs::path memory = "/dev/shm";
  std::error_code error;
  if (fs::is_directory(memory, error) && ::access(memory.c_str(), W_OK | X_OK) == 0) return memory;
  return fs::temp_directory_path();
}
constexpr int kControlTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 5000;

class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

SimulatedPrinter::SimulatedPrinter(std::vector<std::string> extraArguments) {
  std::string pattern = (ScratchRoot() / "fp550-sim-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  folder_ = pattern;
  device_ = folder_ + "/ttyFP550";
  control_ = folder_ + "/control.sock";
  Start(extraArguments);
}

SimulatedPrinter::~SimulatedPrinter() {
  if (pid_ > 0) Stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void SimulatedPrinter::Start(const std::vector<std::string>& extraArguments) {
  // A killed simulator leaves its link and socket behind; without them gone
  // the wait below could take the old ones for the new simulator's.
  std::error_code ignored;
  fs::remove(device_, ignored);
  fs::remove(control_, ignored);
  std::vector<std::string> args = {KALVENTO_FP550_SIM, "--link",      device_,     "--state", StatePath(),
                                   "--journal",        JournalPath(), "--control", control_};
  args.insert(args.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string logPath = folder_ + "/sim.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The child must not inherit a blocked SIGTERM from a test runner.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error(std::string("cannot start fp550-sim: ") + std::strerror(error));
  pid_ = pid;

  // Serving once the link and the control socket are both there.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!(fs::is_symlink(device_) && fs::exists(control_))) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("fp550-sim ended at start:\n" + Log());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      throw std::runtime_error("fp550-sim did not start:\n" + Log());
    }
    std::this_thread::sleep_for(5ms);
  }
}

int SimulatedPrinter::Wait(int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 5) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

int SimulatedPrinter::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const int status = Wait(kStopTimeoutMs);
  if (status >= 0) return status;
  Kill();
  return -1;
}

void SimulatedPrinter::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void SimulatedPrinter::Restart(std::vector<std::string> extraArguments) {
  if (pid_ > 0) Stop();
  Start(extraArguments);
}

sim::Json SimulatedPrinter::Control(std::string_view request) {
  SocketFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, control_.c_str(), sizeof address.sun_path - 1);
  if (socket.Get() < 0 || ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot reach the simulator's control socket: " + std::string(std::strerror(errno)));
  const std::string line = std::string(request) + "\n";
  if (::send(socket.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot send to the control socket");
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    pollfd pfd{socket.Get(), POLLIN, 0};
    if (::poll(&pfd, 1, kControlTimeoutMs) <= 0) throw std::runtime_error("no answer on the control socket");
    char buffer[65536];
    const ssize_t n = ::read(socket.Get(), buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("control socket closed without an answer");
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  sim::Json parsed = sim::ParseJson(answer.substr(0, answer.find('\n')));
  if (!parsed.value("ok", false))
    throw std::runtime_error("control request " + std::string(request) + " refused: " + sim::DumpJson(parsed));
  return parsed;
}

sim::Json SimulatedPrinter::State() { return Control(R"({"query":"state"})").at("state"); }

std::vector<sim::Json> SimulatedPrinter::Journal() const { return sim::Journal::ReadFile(JournalPath()); }

std::vector<sim::Json> SimulatedPrinter::Printed(std::string_view type) const {
  std::vector<sim::Json> found;
  for (sim::Json& entry : Journal())
    if (entry.value("type", std::string()) == type) found.push_back(std::move(entry));
  return found;
}

std::string SimulatedPrinter::Log() const {
  std::ifstream in(folder_ + "/sim.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kalvento::test
