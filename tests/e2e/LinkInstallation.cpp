/*
 * Sets up a private installation of the link in a temporary folder, with a simulated printer as
 * its COM1, and runs the real program there as a child process. Tests feed it by dropping files
 * into the inbound folder, then poll the answer folder, the database or the process itself until
 * something shows. The pid of the started link ties Start, Signal, Kill and WaitExit together:
 * starting sets it and reaping the child clears it. Files and process states are polled against a
 * deadline, so a wait that runs out comes back as false or an empty optional, while failures of
 * the set-up itself throw.
 */
#include "LinkInstallation.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "CodePage.h"
#include "CommandCodes.h"
#include "P00_convert.h"

namespace kalvento::e2e {
namespace {

// Creates missing parent folders first, so a file can be dropped before the link has made its
// inbound folder. The flush brings a failed write to light here, where it throws.
void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, so callers who must tell missing from
// empty check for existence themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In a child before exec: keeps the program from overriding file
// permissions. Root regains every capability of the bounding set at exec, so
// the three are taken out of that set. The firebird group stays reachable.
bool DropFileOverrides(gid_t firebirdGroup) {
  // setgroups replaces the whole supplementary list, hence both groups are named. Without the
  // privilege to do so this returns false, and SpawnWith ends the child with 126.
  const gid_t groups[] = {::getgid(), firebirdGroup};
  if (::setgroups(2, groups) != 0) return false;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  return true;
}

// In a child about to run a program of the installation: its machine
// settings and lock folder, no display, standard output and error into
// `output` (`mode`: O_APPEND or O_TRUNC).
void EnterInstallation(const std::string& conf, const std::string& lockDir, const std::string& output, int mode) {
  ::setenv("KALVENTO_CONF", conf.c_str(), 1);
  ::setenv("KALVENTO_LOCK_DIR", lockDir.c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // If the file cannot be opened, the program still runs and keeps the output streams it
  // inherited.
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | mode, 0644);
  if (fd >= 0) {
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
}

}  // namespace

// Each sale becomes one CRLF line and the closing KRAJBONA line follows: one sale
// "1101,0,Hleb,45.00,1" gives two lines. An empty list gives the closing line alone.
std::string ReceiptCsv(const std::vector<std::string>& sales) {
  std::string csv;
  for (const std::string& sale : sales) csv += sale + "\r\n";
  return csv + "KRAJBONA,,,,\r\n";
}

LinkInstallation::LinkInstallation(std::vector<std::string> simulatorArguments)
    : printer_(std::move(simulatorArguments)) {
  const std::string root = Root();
  for (const char* folder : {"/Appl", "/DataBase", "/Logs", "/Other/DB_Clear", "/Other/Firebird"}) {
    std::filesystem::create_directories(root + folder);
  }
  std::filesystem::create_directories(LockDir());
  // Only the clean copy is laid down here; CopyCleanDatabase is what writes one to DbPath()
  // directly.
  std::filesystem::copy_file(testing::CleanDatabasePath(), root + "/Other/DB_Clear/Brovinta.fdb");
  std::filesystem::copy_file(testing::FirebirdConfDir() + "/firebird.conf", root + "/Other/Firebird/firebird.conf");
  // Firebird's character sets, as the package's post-install step copies them.
  std::filesystem::create_directories(root + "/Other/Firebird/intl");
  std::filesystem::copy_file(testing::FirebirdConfDir() + "/intl/libfbintl.so",
                             root + "/Other/Firebird/intl/libfbintl.so");
  // Needs the printer's device name, so the printer has to be up before the settings are written.
  WriteFile(folder_ / "kalvento.conf",
            "[Kalvento]\nLocal_Install_Dir=" + root + "\n[Ports]\nCOM1=" + printer_.Device() + "\n");
  WriteFile(root + "/Appl/LINK.INI", "[Osnovno]\nTerminalNo=01\n[Portovi]\nFP=COM1\n");
}

// Leaves out settings, LINK.INI and databases; only the root and lock folders exist.
// AppendSettings creates the settings file if a test wants one.
LinkInstallation::LinkInstallation(Bare, std::vector<std::string> simulatorArguments)
    : printer_(std::move(simulatorArguments)) {
  std::filesystem::create_directories(Root());
  std::filesystem::create_directories(LockDir());
}

// Covers only the process remembered in pid_; one started through Spawn is the caller's to stop
// and reap.
LinkInstallation::~LinkInstallation() {
  if (pid_ > 0) Kill();
}

void LinkInstallation::CopyCleanDatabase() const {
  std::filesystem::copy_file(testing::CleanDatabasePath(), DbPath(), std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the permissions of its source, so a read-only clean database would
  // otherwise give one the owner cannot write.
  std::filesystem::permissions(DbPath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// Overwrites the remembered pid, so an earlier link should have been reaped by WaitExit or Kill
// before this is called again.
pid_t LinkInstallation::Start(Rights rights) {
  pid_ = Spawn(rights);
  return pid_;
}

pid_t LinkInstallation::Spawn(Rights rights) const { return SpawnWith(rights, {}); }

pid_t LinkInstallation::StartKilledAt(const std::string& point) {
  pid_ = SpawnWith(Rights::Root, point);
  return pid_;
}

pid_t LinkInstallation::SpawnWith(Rights rights, const std::string& killAt) const {
  const std::string conf = folder_ / "kalvento.conf";
  const std::string lockDir = LockDir();
  const std::string output = folder_ / "link.out";
  const std::string program = program_;
  // Looked up before the fork, leaving the child less to do. Where the group does not exist, the
  // process's own group stands in.
  const group* firebird = ::getgrnam("firebird");
  const gid_t firebirdGroup = firebird != nullptr ? firebird->gr_gid : ::getgid();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    EnterInstallation(conf, lockDir, output, O_APPEND);
    // 126 means the rights could not be dropped, 127 that the program could not be executed; both
    // reach the test through WaitExit.
    if (rights == Rights::FilePermissionsApply && !DropFileOverrides(firebirdGroup)) ::_exit(126);
    if (!killAt.empty()) {
      // The sanitizer runtime of the dev build wants to come first; the
      // preloaded library passes each call on to it.
      const char* options = ::getenv("ASAN_OPTIONS");
      // Added at the end so that options already set stay in force.
      const std::string asan = std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
      ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
      ::setenv("LD_PRELOAD", KALVENTO_KILL_AT_LIBRARY, 1);
      ::setenv("KALVENTO_KILL_AT", killAt.c_str(), 1);
    }
    ::execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

// Looking also reaps: once the link has ended, this clears pid_ and its exit status can no longer
// be had from WaitExit.
bool LinkInstallation::Running() { return pid_ > 0 && !WaitExit(0ms).has_value(); }

// An exit code comes back as it is, a death by signal as the negative signal number: SIGKILL gives
// -9. Empty means still running at the deadline, or no such child to wait for.
std::optional<int> LinkInstallation::WaitPid(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return -WTERMSIG(status);
    }
    if (done < 0) return std::nullopt;
    // Tested after waitpid, so a timeout of zero still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

std::optional<int> LinkInstallation::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto status = WaitPid(pid_, timeout);
  // Once reaped, the number may be given to another process, which Signal and Kill must not hit.
  if (status) pid_ = -1;
  return status;
}

void LinkInstallation::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

void LinkInstallation::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Reaps the child, so that the next Start does not leave a zombie behind.
  WaitExit(10s);
}

// Holds the output of every start so far, since the link's output is appended.
std::string LinkInstallation::Output() const { return ReadFile(folder_ / "link.out"); }

LinkInstallation::ProgramRun LinkInstallation::RunProgram(const std::vector<std::string>& arguments,
                                                          std::chrono::milliseconds timeout) const {
  const std::string conf = folder_ / "kalvento.conf";
  const std::string lockDir = LockDir();
  const std::string output = folder_ / "program.out";
  std::vector<std::string> words{program_};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into `words`, which must not change or go away before the exec.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    EnterInstallation(conf, lockDir, output, O_TRUNC);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  run.status = WaitPid(child, timeout);
  // On a timeout the program is killed and reaped, yet `status` stays empty, which is how the
  // caller recognises it.
  if (!run.status) {
    ::kill(child, SIGKILL);
    WaitPid(child, 10s);
  }
  run.output = ReadFile(output);
  return run;
}

// Text without a section header of its own falls under the last section in the file, [Ports] after
// the full constructor.
void LinkInstallation::AppendSettings(const std::string& text) const {
  std::ofstream out(folder_ / "kalvento.conf", std::ios::binary | std::ios::app);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot add to the machine settings");
}

// Written under a hidden name in the same folder and then renamed, so the file appears under its
// real name complete or not at all.
void LinkInstallation::Drop(const std::string& name, const std::string& content) const {
  const std::string hidden = InboundDir() + "/." + name + ".part";
  WriteFile(hidden, content);
  std::filesystem::rename(hidden, InboundDir() + "/" + name);
}

std::string LinkInstallation::ConvertedPacket(const std::string& csvName, const std::string& csv) {
  testing::TempFolder scratch;
  const std::string path = scratch / csvName;
  WriteFile(path, csv);
  TFormConvert().ConvertToMlx(path);
  return ReadFile(std::filesystem::path(path).replace_extension(".mlx").string());
}

bool LinkInstallation::Waiting(const std::string& name) const {
  return std::filesystem::exists(InboundDir() + "/" + name);
}

// Names starting with a dot are skipped, so half-written drops and claimed files do not show. The
// order is whatever the folder yields.
std::vector<std::string> LinkInstallation::InboundListing() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(InboundDir().c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

std::optional<std::string> LinkInstallation::Answer(const std::string& name) const {
  const std::string path = AnswerDir() + "/" + name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::string content = ReadFile(path);
  // Takes off one line end only: "45.00\r\n" reads as "45.00".
  if (content.ends_with("\r\n")) content.resize(content.size() - 2);
  return CodePageToUtf8(content);
}

std::vector<std::string> LinkInstallation::AnswerNames() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code a missing answer folder gives an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(AnswerDir(), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The condition is tested before the deadline, so it is tried at least once even with a zero
// timeout.
bool LinkInstallation::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool LinkInstallation::WaitForAnswer(const std::string& name, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Answer(name).has_value(); }, timeout);
}

bool LinkInstallation::WaitReady(std::chrono::milliseconds timeout) {
  // A new number for each probe, CMD_ready1, then CMD_ready2, keeps the answer to an earlier probe
  // from passing for this one.
  const std::string probe = "CMD_ready" + std::to_string(++readyProbes_);
  Drop(probe + ".csv", std::to_string(command::kReadinessProbe) + "\r\n");
  return WaitForAnswer(probe + ".ok", timeout);
}

std::string LinkInstallation::Scalar(const std::string& sql) const {
  // This process never loads the Firebird client itself: a second process
  // reading the database is what the shop's tools do as well.
  const auto result = testing::RunIsql(DbPath(), "set heading off;\n" + sql + ";");
  if (result.status != 0) throw std::runtime_error("isql-fb: " + result.output);
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    const std::string value = line.substr(first, last - first + 1);
    return value;  // isql-fb shows null as "<null>"
  }
  return "<none>";
}

}  // namespace kalvento::e2e
