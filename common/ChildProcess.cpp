/*
 * Starts a program in a process group of its own and collects its output through pipes. The owner
 * calls Poll repeatedly; each call empties the pipes and checks, without waiting, whether the
 * child has ended. Once ended_ is set the process id is neither signalled nor waited for again,
 * since the system may reuse it. The destructor kills and reaps a child still running, and Run
 * wraps the whole course in a loop with a time limit.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace kalvento {
namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Owns the spawn attributes and file actions for the call.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Closes whichever ends were not taken. Only the read end is non-blocking, so that Drain can stop
// at an empty pipe while the child writes as to any ordinary one.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // With O_CLOEXEC the child does not inherit the original descriptors; the copies made by dup2
    // for its output stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) Fail(errno, "pipe");
    read = fds[0];
    write = fds[1];
    ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int TakeRead() {
    const int fd = read;
    read = -1;
    return fd;
  }
};

// Entries `extra` replace those of the same name in this process's environment.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // The name keeps its '=', so an entry "PATH=" does not match "PATHS=...".
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& own : extra) replaced = replaced || own.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// The pointers lead into `texts`, which must outlive them unchanged. The null at the end is how
// posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                           Output output, std::size_t keptBytes)
    : keptBytes_(keptBytes) {
  if (arguments.empty() || arguments[0].empty()) Fail(ENOENT, "no program");
  Pipe errors;
  Pipe outputs;
  SpawnSetup setup;
  // A child that reads its input gets end of file at once instead of waiting for a terminal.
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output == Output::Keep) {
    posix_spawn_file_actions_adddup2(&setup.actions, outputs.write, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, errors.write, STDERR_FILENO);

  // Blocked and ignored signals are inherited across exec; without this reset the child could
  // start deaf to SIGTERM or SIGPIPE.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  // Group 0 makes the child the leader of a new group numbered like its own id; Kill relies on
  // that to reach its descendants.
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv = arguments;
  std::vector<std::string> envp = EnvironmentWith(environment);
  std::vector<char*> argPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);
  // posix_spawn does not search PATH, so arguments[0] has to be a path to the program. It returns
  // the error number rather than setting errno.
  const int error =
      ::posix_spawn(&pid_, argv[0].c_str(), &setup.actions, &setup.attributes, argPointers.data(), envPointers.data());
  if (error != 0) {
    pid_ = -1;
    Fail(error, arguments[0]);
  }
  // Only the read ends are kept. The write ends close with the local Pipes; if this process held
  // them, read would never report end of file.
  err_.fd = errors.TakeRead();
  if (output == Output::Keep) out_.fd = outputs.TakeRead();
}

ChildProcess::~ChildProcess() {
  // Without the wait the killed child would remain as a zombie.
  if (pid_ > 0 && !ended_) {
    Kill();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Close(out_);
  Close(err_);
}

void ChildProcess::Close(Stream& stream) {
  if (stream.fd >= 0) ::close(stream.fd);
  stream.fd = -1;
}

void ChildProcess::Drain(Stream& stream) {
  char buffer[4096];
  while (stream.fd >= 0) {
    const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
    if (got > 0) {
      // Reading goes on when the limit is reached and the surplus is dropped, otherwise the child
      // would block on a full pipe. With keptBytes_ at 5000, two full reads of 4096 keep 4096 and
      // then 904 bytes.
      const std::size_t room = keptBytes_ > stream.kept.size() ? keptBytes_ - stream.kept.size() : 0;
      stream.kept.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) Close(stream);  // every writer has closed it
    return;                       // nothing more for now (EAGAIN) or a failure
  }
}

bool ChildProcess::Poll() {
  if (ended_) return true;
  Drain(out_);
  Drain(err_);
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  if (reaped != pid_) return false;
  ended_ = true;
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    termSignal_ = WTERMSIG(status);
  }
  // What it wrote last is in the pipe; a descendant that keeps the pipe open
  // gets no more attention.
  Drain(out_);
  Drain(err_);
  Close(out_);
  Close(err_);
  return true;
}

void ChildProcess::Kill() {
  // The id must be positive: kill() reads 0 and negative numbers as whole groups or every process.
  if (pid_ <= 0 || ended_) return;
  killed_ = true;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // in case it left its group
}

std::string ChildProcess::Outcome() const {
  // Comes first because a child ended by Kill also has a termination signal, and would otherwise
  // be reported by its number.
  if (killed_) return "killed";
  if (termSignal_ != 0) return "signal " + std::to_string(termSignal_);
  return "exit " + std::to_string(exitStatus_);
}

ChildProcess::Result ChildProcess::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                                       std::size_t keptBytes) {
  Result result;
  try {
    ChildProcess child(arguments, {}, Output::Keep, keptBytes);
    // Set only after the constructor has returned, so a failed start leaves it false and `failure`
    // filled.
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!child.Poll()) {
      // The loop continues after the kill until Poll has reaped the child; Killed() keeps the kill
      // from being repeated.
      if (std::chrono::steady_clock::now() >= deadline && !child.Killed()) {
        child.Kill();
        result.timedOut = true;
      }
      // poll ignores a descriptor of -1, so closed streams do no harm. The 20 ms cap lets the loop
      // notice the deadline, or a child that ended without output.
      pollfd fds[2] = {{child.out_.fd, POLLIN, 0}, {child.err_.fd, POLLIN, 0}};
      ::poll(fds, 2, 20);
    }
    result.exitStatus = child.ExitStatus();
    result.output = child.StandardOutput();
    result.errors = child.StandardError();
  } catch (const std::system_error& failure) {
    result.failure = failure.what();
  }
  return result;
}

}  // namespace kalvento
