// ChildProcess: another program run beside this one, without a shell, that
// can never hold this one up.
//
//   ChildProcess hook({"/usr/local/bin/till-event", "paper_out", "..."}, {"KALVENTO_STATUS_FILE=..."});
//   ...                       // from the event loop, now and then:
//   if (hook.Poll()) Log(hook.Outcome());
//   if (too long) hook.Kill();
//
// Started with posix_spawn (the program's path as given, never looked up
// through a shell or PATH), standard input from /dev/null, standard output
// discarded or kept, standard error kept; each kept stream up to
// kKeptBytes (the rest is read and dropped, so a chatty program never blocks
// on a full pipe). It runs in a process group of its own, so Kill() takes
// whatever it started along, and with the signals a new program expects
// (default dispositions, nothing blocked). The constructor throws
// std::system_error when the program cannot be started (missing, not
// executable: glibc reports the failed exec).
//
// Poll() never waits: it reads what the pipes hold and reaps the program
// once it ended. The destructor kills and reaps a program still running.
// Run() is the blocking form with a time limit, for a command-line tool.
// Not copyable; one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kalvento {

class ChildProcess {
 public:
  static constexpr std::size_t kKeptBytes = 64 * 1024;

  enum class Output { Discard, Keep };

  // `arguments[0]` is the program's path. `environment`: "NAME=value"
  // entries set on top of this process's environment.
  ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
               Output output = Output::Discard, std::size_t keptBytes = kKeptBytes);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once the program has ended (and was reaped).
  bool Poll();
  // SIGKILL to its process group; the next Poll() reaps it.
  void Kill();

  bool Ended() const { return ended_; }
  bool Killed() const { return killed_; }
  pid_t Pid() const { return pid_; }
  // After it ended: its exit status, or -1 when a signal ended it.
  int ExitStatus() const { return exitStatus_; }
  int TermSignal() const { return termSignal_; }
  const std::string& StandardOutput() const { return out_.kept; }
  const std::string& StandardError() const { return err_.kept; }
  // How it ended, in words: "exit 0", "exit 3", "killed", "signal 11".
  std::string Outcome() const;

  struct Result {
    bool started = false;
    std::string failure;  // why it did not start
    bool timedOut = false;
    int exitStatus = -1;
    std::string output;
    std::string errors;
  };
  // Runs the program to its end, killed after `limit`.
  static Result Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                    std::size_t keptBytes = kKeptBytes);

 private:
  struct Stream {
    int fd = -1;
    std::string kept;
  };
  void Drain(Stream& stream);
  static void Close(Stream& stream);

  pid_t pid_ = -1;
  std::size_t keptBytes_;
  Stream out_;
  Stream err_;
  bool ended_ = false;
  bool killed_ = false;
  int exitStatus_ = -1;
  int termSignal_ = 0;
};

}  // namespace kalvento
