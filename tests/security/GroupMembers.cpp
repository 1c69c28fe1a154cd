/*
 * Makes a group and three accounts named after this process with the system's own tools, and runs
 * code as one of them in forked children that give up root for good. Construction and destruction
 * each hold a file lock shared with the other test programs, because both rewrite the system's
 * account files. The group comes before the accounts that have it as primary group and goes after
 * them. RunAs waits for its child and reports an exit status, whereas a SwapLoop child runs beside
 * the test until its owner is destroyed.
 */
#include "GroupMembers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace kalvento::security_test {
namespace {

namespace fs = std::filesystem;

// Test programs run in parallel; useradd and groupadd refuse to work while
// another one holds /etc/passwd, so the accounts are made one at a time.
class AccountsLock {
 public:
  AccountsLock() : fd_(::open("/tmp/kalvento-test-accounts.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    // Blocks until the other holder lets go; closing the descriptor releases the lock. Tools
    // started meanwhile don't keep it, since O_CLOEXEC closes their copy at execv.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~AccountsLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  AccountsLock(const AccountsLock&) = delete;
  AccountsLock& operator=(const AccountsLock&) = delete;

 private:
  int fd_;
};

// Runs a system tool; true when it succeeded (a few tries while the account
// files are locked by some other tool).
bool Tool(const std::vector<std::string>& argv) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      std::vector<char*> raw;
      for (const std::string& argument : argv) raw.push_back(const_cast<char*>(argument.c_str()));
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any other outcome is tried again, so a tool that can never succeed costs 20 pauses of 100
    // ms, about 2 s, before false.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

constexpr const char* kPrefix = "kvt";

// Accounts "kvt<role><pid>" and groups "kvt<pid>" of test programs that
// are no longer running (killed by a time-out) go first.
void RemoveLeftovers() {
  // `digitsFrom` skips the prefix and, for users, the role letter: "kvtm1234" from 4 and "kvt1234"
  // from 3 both give pid 1234. The length test keeps an empty string from std::stol.
  const auto deadPid = [](const std::string& name, std::size_t digitsFrom) {
    if (name.rfind(kPrefix, 0) != 0 || name.size() <= digitsFrom) return false;
    const std::string digits = name.substr(digitsFrom);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 delivers nothing and only asks whether the process exists; any error but ESRCH
    // counts as still running.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  };
  std::vector<std::string> users;
  std::vector<std::string> groups;
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (deadPid(name, 4)) users.push_back(name);
  }
  std::ifstream group("/etc/group");
  for (std::string line; std::getline(group, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (deadPid(name, 3)) groups.push_back(name);
  }
  // Users go first, because groupdel refuses a group that is still some user's primary group.
  for (const std::string& user : users) Tool({"/usr/sbin/userdel", user});
  for (const std::string& name : groups) Tool({"/usr/sbin/groupdel", name});
}

Account MakeAccount(const std::string& name, const std::string& group) {
  if (!Tool({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--gid", group,
             "--shell", "/usr/sbin/nologin", name})) {
    throw AccountsError("useradd " + name + " failed");
  }
  // The entry lies in static storage that a later lookup may overwrite, so its ids are copied out
  // at once.
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) throw AccountsError("no account " + name + " after useradd");
  return Account{name, entry->pw_uid, entry->pw_gid};
}

}  // namespace

GroupMembers::GroupMembers() {
  if (::geteuid() != 0) {
    throw AccountsError(
        "this test plays a member of the shop's group against programs of other accounts: it must make "
        "those accounts (groupadd, useradd), which only root can; run it as root (CI does)");
  }
  const std::string pid = std::to_string(::getpid());
  group_ = kPrefix + pid;
  const AccountsLock lock;
  RemoveLeftovers();
  if (!Tool({"/usr/sbin/groupadd", "--system", group_})) throw AccountsError("groupadd " + group_ + " failed");
  const group* entry = ::getgrnam(group_.c_str());
  if (entry == nullptr) throw AccountsError("no group " + group_ + " after groupadd");
  gid_ = entry->gr_gid;
  // A constructor that throws gets no destructor call, so what was made is undone here. A name is
  // filled in only once MakeAccount has returned, and empty ones are passed over.
  try {
    member_ = MakeAccount(std::string(kPrefix) + "m" + pid, group_);
    service_ = MakeAccount(std::string(kPrefix) + "s" + pid, group_);
    operator_ = MakeAccount(std::string(kPrefix) + "o" + pid, group_);
  } catch (...) {
    for (const Account* account : {&member_, &service_, &operator_}) {
      if (!account->name.empty()) Tool({"/usr/sbin/userdel", account->name});
    }
    Tool({"/usr/sbin/groupdel", group_});
    throw;
  }
}

GroupMembers::~GroupMembers() {
  const AccountsLock lock;
  for (const Account* account : {&member_, &service_, &operator_}) Tool({"/usr/sbin/userdel", account->name});
  Tool({"/usr/sbin/groupdel", group_});
}

int GroupMembers::RunAs(const Account& account, const std::function<int()>& body, mode_t umask,
                        const std::function<void(pid_t)>& first) {
  int go[2];
  if (::pipe(go) != 0) return 126;
  const pid_t child = ::fork();
  if (child < 0) return 126;
  if (child == 0) {
    ::close(go[1]);
    char byte = 0;
    // Holds the child until the parent has run `first` and written its byte; end of file instead
    // means no start.
    if (::read(go[0], &byte, 1) != 1) ::_exit(126);
    // The user id goes last: setgroups and setgid need root, and after setuid there is no way
    // back.
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0) ::_exit(126);
    ::umask(umask);
    int result = 125;
    try {
      result = body();
    } catch (...) {
    }
    // _exit skips the stdio flush, so buffered output would be lost without this.
    std::fflush(nullptr);
    ::_exit(result);
  }
  ::close(go[0]);
  if (first) first(child);
  const char byte = 1;
  const bool started = ::write(go[1], &byte, 1) == 1;
  ::close(go[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!started) return 126;
  // A child killed by SIGKILL (9) gives 137. Only the low eight bits of body's result survive, so
  // 256 would read as 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SwapLoop::SwapLoop(const Account& account, std::string first, std::string second, long rounds) {
  child_ = ::fork();
  if (child_ == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0) ::_exit(126);
    // Each exchange is atomic, so both names exist at every moment; only what they stand for
    // changes.
    for (long round = 0; round < rounds; ++round) {
      ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
    }
    ::_exit(0);
  }
}

SwapLoop::~SwapLoop() {
  // After a failed fork the pid is -1, and kill(-1) would signal every process root may reach.
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  // Once the child is reaped no further swap can happen, so the tree holds still for the checks
  // that follow.
  int status = 0;
  ::waitpid(child_, &status, 0);
}

// A root-owned 0600 file of ten bytes gives "100600 0:0 10" and a hash; the mode includes the file
// type, so a link put in a file's place shows. Compare results only within one program run, as
// std::hash promises no more.
std::string Fingerprint(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  std::ostringstream text;
  text << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid << " " << info.st_size;
  if (S_ISREG(info.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    text << " " << std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return text.str();
}

OpenFolder::OpenFolder() {
  // mkdtemp writes the final name into this buffer and makes the folder 0700, hence the chmod
  // below.
  std::string pattern = "/tmp/kalvento-security-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

OpenFolder::~OpenFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace kalvento::security_test
