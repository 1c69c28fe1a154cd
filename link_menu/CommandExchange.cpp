#include "CommandExchange.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "CodePage.h"
#include "CommandCodes.h"
#include "MenuError.h"

namespace kalvento {
namespace {

using namespace std::chrono_literals;

// How long a taken name is waited out, one millisecond at a time. A clock
// that does not move on for this long is broken, and the operator is told.
constexpr int kNameAttempts = 2000;

// Answers are a few lines; a message box cannot show more than this anyway,
// and a stray large file must not be read whole.
constexpr std::streamsize kAnswerLimit = 64 * 1024;

bool NeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
  }
  return false;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(kAnswerLimit), '\0');
  in.read(bytes.data(), kAnswerLimit);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The file's text as the operator reads it: UTF-8, "\n" between lines, no
// line break at the end.
std::string DisplayText(std::string_view bytes, const std::string& codePage) {
  std::string text;
  for (const char c : CodePageToUtf8(bytes, codePage)) {
    if (c != '\r') text += c;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::optional<FileTime> WrittenAt(const std::string& path) {
  std::error_code error;
  const FileTime time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::string WriteFailure(const std::string& path, int error) {
  return "Komanda nije upisana u " + path + ": " + std::strerror(error);
}

// Writes the whole content to a new file; 0 or the errno of the failure.
int WriteNewFile(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) return errno;
  std::size_t written = 0;
  int error = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

std::string CommandId(const LocalTime& time) {
  char id[16];
  std::snprintf(id, sizeof id, "%02d%02d%02d%03d", time.hour, time.minute, time.second, time.millisecond);
  return id;
}

std::string CommandLine(int code, std::string_view parameter) {
  std::string line = std::to_string(code) + ",";
  if (NeedsQuotes(parameter)) {
    line += '"';
    for (const char c : parameter) {
      line += c;
      if (c == '"') line += '"';
    }
    line += '"';
  } else {
    line += parameter;
  }
  return line + "\r\n";
}

CommandExchange::CommandExchange(std::string installRoot, std::string codePage, const Clock& clock)
    : installRoot_(std::move(installRoot)), codePage_(std::move(codePage)), clock_(clock) {}

PendingCommand::PendingCommand(PendingCommand&& other) noexcept
    : hiddenPath_(std::move(other.hiddenPath_)), writtenAt_(other.writtenAt_) {
  other.hiddenPath_.clear();
}

PendingCommand::~PendingCommand() {
  if (!hiddenPath_.empty()) ::unlink(hiddenPath_.c_str());
}

std::string CommandExchange::Send(int code, std::string_view parameter) {
  PendingCommand pending = Write(code, parameter);
  return Place(pending);
}

PendingCommand CommandExchange::Write(int code, std::string_view parameter) {
  const std::string content = CommandLine(code, Utf8ToCodePage(parameter, codePage_));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Hidden, so the link passes it by while it is being written.
    const std::string hidden =
        InboundDir() + "/.Cmd_" + std::to_string(::getpid()) + "_" + std::to_string(hiddenCount_++) + ".part";
    const int error = WriteNewFile(hidden, content);
    // A leftover of a menu of the same process number that died writing.
    if (error == EEXIST) continue;
    if (error != 0) {
      // Named as the file would have been named now.
      throw MenuError(WriteFailure(InboundDir() + "/Cmd_" + CommandId(clock_.Now()) + ".csv", error));
    }
    return PendingCommand(hidden, WrittenAt(hidden).value_or(FileTime{}));
  }
  throw MenuError("Komanda nije upisana u " + InboundDir() + ": nema slobodnog skrivenog imena");
}

std::string CommandExchange::Place(PendingCommand& pending) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(1ms);
    const std::string id = CommandId(clock_.Now());
    if (id == lastId_ || NameTaken(id)) continue;
    if (Rename(pending.hiddenPath_, id)) {
      pending.hiddenPath_.clear();
      lastId_ = id;
      // Renaming keeps the time; the answers are compared with it.
      lastWrittenAt_ = pending.writtenAt_;
      return id;
    }
  }
  throw MenuError("Komanda nije upisana u " + InboundDir() + ": nema slobodnog imena (sat stoji?)");
}

bool CommandExchange::NameTaken(const std::string& id) const {
  const std::string command = InboundDir() + "/Cmd_" + id;
  const std::string answer = AnswerDir() + "/Cmd_" + id;
  // The link turns "Cmd_<id>.csv" into "Cmd_<id>.mlx" before it answers.
  return Exists(command + ".csv") || Exists(command + ".mlx") || Exists(answer + ".ok") || Exists(answer + ".err");
}

bool CommandExchange::Rename(const std::string& hidden, const std::string& id) const {
  const std::string final = InboundDir() + "/Cmd_" + id + ".csv";
  if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just as well.
    if (::link(hidden.c_str(), final.c_str()) == 0) {
      ::unlink(hidden.c_str());
      return true;
    }
    error = errno;
  }
  if (error == EEXIST) return false;
  throw MenuError(WriteFailure(final, error));
}

Answer CommandExchange::Look(const std::string& id, FileTime since) const {
  const std::string stem = AnswerDir() + "/Cmd_" + id;
  if (Exists(stem + ".ok")) {
    const std::string text = DisplayText(ReadBytes(stem + ".ok").value_or(""), codePage_);
    RemoveQuietly(stem + ".ok");
    return {AnswerKind::Ok, text};
  }
  for (const auto& [path, kind] :
       {std::pair{stem + ".err", AnswerKind::Err}, std::pair{AnswerDir() + "/Comm.err", AnswerKind::CommErr}}) {
    const std::optional<FileTime> written = WrittenAt(path);
    if (!written) continue;
    if (kind == AnswerKind::CommErr && *written < since) {
      // Left from an earlier loss of the printer; the link and the printer
      // may well be fine now.
      RemoveQuietly(path);
      continue;
    }
    const std::string text = DisplayText(ReadBytes(path).value_or(""), codePage_);
    RemoveQuietly(path);
    return {kind, text};
  }
  return {};
}

bool CommandExchange::PaperOutSince(FileTime since) const {
  const std::optional<FileTime> written = WrittenAt(AnswerDir() + "/NoPaper.err");
  return written && *written >= since;
}

std::string CommandExchange::StatusText() const {
  const std::string path = AnswerDir() + "/" + command::kStatusAnswerFile;
  const auto bytes = ReadBytes(path);
  if (!bytes) throw MenuError("Ne moze se procitati " + path);
  return DisplayText(*bytes, codePage_);
}

std::string CommandExchange::DayCloseText() const {
  const auto bytes = ReadBytes(installRoot_ + "/Logs/LINK_status.json");
  if (!bytes) return {};
  const nlohmann::json status = nlohmann::json::parse(*bytes, nullptr, false);
  if (!status.is_object() || !status.contains("last_day_close") || !status["last_day_close"].is_object()) return {};
  const nlohmann::json& day = status["last_day_close"];
  const auto text = [&](const char* name) {
    const auto found = day.find(name);
    return found != day.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  if (text("zet_id").empty() || text("summary").empty()) return {};
  std::string lines = "Zatvaranje dana: " + text("summary");
  if (!text("closed_at").empty()) lines += " (" + text("closed_at") + ")";
  if (!text("note").empty()) lines += "\n" + text("note");
  const auto attention = day.find("attention");
  if (attention != day.end() && attention->is_boolean() && attention->get<bool>()) {
    lines += "\nRazlika nije potvrdjena: F. Slobodna komanda " + std::to_string(command::kAcknowledgeBooks);
  }
  return lines;
}

}  // namespace kalvento
