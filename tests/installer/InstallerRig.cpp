/*
 * Builds a package tree, runs the installer on it in a child process and hands back its exit
 * status and its combined output. The installer's target folders, group and session are set
 * through environment variables, so a run does not depend on the session of the machine. The tree
 * has to be laid out before Run: the constructor without arguments does so, while the one taking
 * paths leaves it to the caller. The remaining functions read files, modes and groups back, so
 * that tests can compare a tree before and after a run.
 */
#include "InstallerRig.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kalvento::installer_test {
namespace {

namespace fs = std::filesystem;

void CopyInto(const std::string& source, const std::string& target) {
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

}  // namespace

// The installer is given a group that exists on the machine. The first match in this order is
// used, and a machine with none of them stops the test with an exception.
std::string TestGroup() {
  for (const char* name : {"users", "staff", "nogroup"}) {
    if (::getgrnam(name) != nullptr) return name;
  }
  throw std::runtime_error("no group to give the tree to (users, staff, nogroup)");
}

void LayOutPackageFiles(const std::string& root, const std::map<std::string, std::string>& programs) {
  const std::string other = KALVENTO_OTHER_DIR;
  // Made here because the loop below creates no folder when `programs` is empty.
  fs::create_directories(root + "/Run");
  for (const auto& [name, file] : programs) CopyInto(file, root + "/Run/" + name);
  for (const char* name : {"Brovinta.fdb", "Tesorina.fdb", "Skladorix.fdb", "Kvadrilo.fdb"}) {
    CopyInto(other + "/DB_Clear/" + name, root + "/Other/DB_Clear/" + name);
  }
  for (const char* name : {"LINK.INI", "KASA.INI", "STORE.INI", "STARTER.INI", "CUBE.INI", "FTP.INI"}) {
    CopyInto(other + "/INI_Default/" + name, root + "/Other/INI_Default/" + name);
  }
  CopyInto(other + "/Firebird/firebird.conf", root + "/Other/Firebird/firebird.conf");
}

std::string InstallerResult::LastLine() const {
  // Works on a copy, so `output` stays as it was. For "a\nb\n\n" the trailing breaks go first and
  // the result is "b". Text without a break is returned whole, and empty text stays empty.
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const auto start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// folder_ has to be initialised before root_ and conf_, since both paths are built from it.
InstallerRig::InstallerRig() : root_(folder_ / "kalvento"), conf_(folder_ / "etc/kalvento.conf") {
  LayOutPackageFiles(root_);
}

InstallerRig::InstallerRig(std::string root, std::string conf) : root_(std::move(root)), conf_(std::move(conf)) {}

std::string InstallerRig::BuiltProgram() { return KALVENTO_POSTAVLJAC; }

// For runs under another user: that user needs to pass through both folders and to read and
// execute the program, so each of the three gets mode 0755.
std::string InstallerRig::ProgramCopyForAnyone() const {
  const std::string copy = folder_ / "bin/Postavljac";
  CopyInto(BuiltProgram(), copy);
  fs::permissions(folder_.Path(), fs::perms(0755));
  fs::permissions(folder_ / "bin", fs::perms(0755));
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

InstallerResult InstallerRig::Run(std::vector<std::string> arguments, const RunOptions& options) const {
  bool rootGiven = false;
  // Matches both "--root path" and "--root=path", so a root given by the test is not joined by a
  // second one.
  for (const std::string& argument : arguments) rootGiven = rootGiven || argument.starts_with("--root");
  if (!rootGiven) arguments.insert(arguments.begin(), {"--root", root_});

  // An empty value means that the variable is unset in the child. The display and session
  // variables are cleared this way, or the tester's own desktop would steer the preselection.
  std::map<std::string, std::string> environment = {
      {"KALVENTO_CONF", conf_},
      {"KALVENTO_GROUP", TestGroup()},
      {"KALVENTO_SYSTEMD_DIR", SystemdDir()},
      {"KALVENTO_APPLICATIONS_DIR", ApplicationsDir()},
      {"KALVENTO_AUTOSTART_DIR", AutostartDir()},
      {"KALVENTO_DESKTOP_DIR", DesktopDir()},
      {"KALVENTO_LOCK_DIR", LockDir()},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"XDG_SESSION_TYPE", ""},
      {"SUDO_USER", ""},
  };
  for (const auto& [name, value] : options.environment) environment[name] = value;

  const std::string outputPath = folder_ / "installer.out";
  // Opened before the fork and before the user changes, so the child can write through the
  // descriptor although the file is closed to other users. The copies made by dup2 do not carry
  // the close-on-exec flag, so the program keeps its output.
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) throw std::runtime_error("cannot open " + outputPath);
  std::vector<std::string> argv = {options.program.empty() ? BuiltProgram() : options.program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // The order matters: after setuid the process may no longer change its groups. Status 126
    // tells a failure here from 127, a program that could not be started.
    if (options.user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.user->second) != 0 || ::setuid(options.user->first) != 0) {
        ::_exit(126);
      }
    }
    // execv wants a null-terminated array of pointers. They point into `argv`, which must not
    // change after this.
    std::vector<char*> raw;
    for (std::string& argument : argv) raw.push_back(argument.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(output);

  InstallerResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    int status = 0;
    // Asks without blocking, so that the deadline can be checked between polls. After 120 seconds
    // the child is killed and then waited for, so no zombie process remains.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      // Death by a signal is given as a negative number, for example -9 for SIGKILL, which cannot
      // be mistaken for an exit status.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      result.status = -SIGKILL;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.output = ReadFile(outputPath);
  return result;
}

// Maps each path to one line with its mode, owner, size and change time to the nanosecond. Two
// equal maps mean that a run left these unchanged, and even a rewrite with the same content shows
// in the time.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    // Run writes this file itself, so it would differ between two snapshots.
    if (entry.path().filename() == "installer.out") continue;
    struct stat info {};
    // lstat describes a link itself and not its target. The target is added to the line below, so
    // a redirected link shows too.
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::ostringstream line;
    line << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid << " " << info.st_size
         << " " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
    if (S_ISLNK(info.st_mode)) line << " -> " << fs::read_symlink(entry.path()).string();
    entries[path] = line.str();
  }
  return entries;
}

// A file that cannot be opened gives an empty string and no exception, so a test expecting empty
// text cannot tell the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The flush also fails when the file could not be opened, so this one check covers opening and
  // writing.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("no such file: " + path);
  // Drops the file type but keeps the set-ID and sticky bits, so that a mode such as 02775 can be
  // compared directly.
  return info.st_mode & 07777;
}

gid_t GroupOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("no such file: " + path);
  return info.st_gid;
}

}  // namespace kalvento::installer_test
