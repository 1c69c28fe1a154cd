#include "MenuTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "CodePage.h"
#include "CommaText.h"
#include "CommandCodes.h"

namespace kalvento::test {

// QApplication keeps referring to argc and argv, so they are static like the object itself, which
// is created on the first call and never deleted.
QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "link-menu-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

SendTimings FastTimings() {
  SendTimings timings;
  timings.answerTry = 50ms;
  return timings;
}

// Adds the elapsed time to the start's time of day in milliseconds and splits the sum again:
// 10:59:59.900 plus 250 ms gives 39,600,150 ms, which is 11:00:00.150. The date fields stay those
// of the start.
LocalTime PacedClock::Now() const {
  const long long ms =
      ((start_.hour * 60LL + start_.minute) * 60 + start_.second) * 1000 + start_.millisecond + elapsed_.count();
  LocalTime now = start_;
  now.hour = static_cast<int>(ms / 3'600'000);
  now.minute = static_cast<int>(ms / 60'000 % 60);
  now.second = static_cast<int>(ms / 1000 % 60);
  now.millisecond = static_cast<int>(ms % 1000);
  return now;
}

// Advances before it answers, so the first call already returns one step, not zero.
std::chrono::steady_clock::time_point PacedClock::Monotonic() const {
  elapsed_ += step_;
  return std::chrono::steady_clock::time_point(elapsed_);
}

// A file that can't be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushed here because the stream's destructor would swallow a failed write.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ArtifactPath(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

MenuInstallation::MenuInstallation() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kalvento-menu-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so the pattern needs a writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  for (const std::string& dir : {InboundDir(), AnswerDir(), Root() + "/Logs", LockDir()}) {
    std::filesystem::create_directories(dir);
  }
  SetMachine("[Kalvento]\nLocal_Install_Dir=" + Root() + "\n");
  ::setenv("KALVENTO_LOCK_DIR", LockDir().c_str(), 1);
}

MenuInstallation::~MenuInstallation() {
  // Released first, while the lock folder still exists.
  linkLock_.reset();
  ::unsetenv("KALVENTO_LOCK_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void MenuInstallation::SetMachine(const std::string& text) const { WriteFile(ConfPath(), text); }

void MenuInstallation::HoldLinkLock() {
  linkLock_.emplace(kLinkStartedMutexName);
  if (!linkLock_->Owned()) throw std::runtime_error("BrovintaStarted is held by someone else");
}

void MenuInstallation::ReleaseLinkLock() { linkLock_.reset(); }

ModalWatcher::ModalWatcher() { TestApp().installEventFilter(this); }

ModalWatcher::~ModalWatcher() { TestApp().removeEventFilter(this); }

// Show arrives before the window's modal loop runs, so the reactions are queued with zero timers.
// Returning false lets the event go on to the window.
bool ModalWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return false;
  if (auto* box = qobject_cast<QMessageBox*>(watched)) {
    messages.push_back({box->text(), box->icon() == QMessageBox::Critical});
    QTimer::singleShot(0, box, &QMessageBox::accept);
  } else if (auto* dialog = qobject_cast<TFormSendCmd*>(watched)) {
    dialogs.emplace_back(dialog->Key(), dialog->windowTitle());
    if (onDialog) {
      // The dialog may be closed or destroyed before the timer fires; QPointer then turns null.
      QPointer<TFormSendCmd> shown(dialog);
      QTimer::singleShot(0, this, [this, shown] {
        if (shown && shown->isVisible()) onDialog(*shown);
      });
    }
  }
  return false;
}

// Gives -1 for a file without values; a first value that isn't a number makes stoi throw.
int SeenCommand::code() const {
  const auto values = ReadCommaText(CodePageToUtf8(bytes));
  return values.empty() ? -1 : std::stoi(values[0]);
}

std::string SeenCommand::parameter() const {
  const auto values = ReadCommaText(CodePageToUtf8(bytes));
  return values.size() < 2 ? std::string() : values[1];
}

ScriptedLink::ScriptedLink(const MenuInstallation& shop, std::function<ScriptedAnswer(const SeenCommand&)> script)
    : shop_(shop), script_(std::move(script)) {
  clock_.start();
  connect(&timer_, &QTimer::timeout, this, &ScriptedLink::Poll);
  timer_.start(5);
}

void ScriptedLink::Poll() {
  for (const std::string& name : Listing(shop_.InboundDir())) {
    if (!name.starts_with("Cmd_") || !name.ends_with(".csv")) continue;
    const std::string path = shop_.InboundDir() + "/" + name;
    SeenCommand command{name, ReadFile(path), clock_.elapsed(), 0};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      command.writtenNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    // Removed before answering, so the next poll can't take the same command twice.
    std::filesystem::remove(path);
    seen.push_back(command);
    const ScriptedAnswer answer = script_ ? script_(command) : ScriptedAnswer{};
    // Cuts the 4 characters of "Cmd_" and the 4 of ".csv": a name of 17 characters leaves an id of
    // 9.
    const std::string id = name.substr(4, name.size() - 8);
    // With this object as context, answers still pending are dropped when it is destroyed.
    QTimer::singleShot(answer.after, this, [this, answer, id] { Answer(id, answer); });
  }
}

void ScriptedLink::Answer(const std::string& id, const ScriptedAnswer& answer) {
  const std::string stem = "Cmd_" + id;
  // Written first, so a menu that reacts to the answer already finds the status. It is written
  // even when the kind is None.
  if (answer.status) WriteAnswer(command::kStatusAnswerFile, Utf8ToCodePage(*answer.status) + "\r\n");
  switch (answer.kind) {
    case ScriptedAnswer::Kind::Ok:
      WriteAnswer(stem + ".ok", Utf8ToCodePage(answer.text) + "\r\n");
      break;
    case ScriptedAnswer::Kind::Err:
      WriteAnswer(stem + ".err", Utf8ToCodePage(answer.text) + "\r\n");
      break;
    case ScriptedAnswer::Kind::CommErr:
      WriteAnswer("Comm.err", Utf8ToCodePage(answer.text) + "\r\n");
      break;
    case ScriptedAnswer::Kind::None:
      break;
  }
}

void ScriptedLink::WriteAnswer(const std::string& name, const std::string& bytes) {
  // The rename makes the answer appear complete, never half written. Poll skips this name, as it
  // doesn't start with "Cmd_".
  const std::string aside = shop_.InboundDir() + "/.answer.part";
  WriteFile(aside, bytes);
  std::filesystem::rename(aside, shop_.AnswerDir() + "/" + name);
}

}  // namespace kalvento::test
