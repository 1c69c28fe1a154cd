/*
 * Resolves a configured program name to an existing path and starts that path as a detached
 * process. FindProgram tries the name as given before the name without its Windows suffix and
 * checks only that something is there, so StartProgram examines the path itself and may still
 * refuse it, for instance when it is a folder. A refusal or failed start comes back as nullopt,
 * with the reason in `why` when the caller gave one.
 */
#include "ProgramStart.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kalvento {
namespace {

constexpr std::string_view kWindowsSuffix = ".exe";

bool EndsWithWindowsSuffix(const std::string& name) {
  // The name must be longer than the suffix: ".exe" alone would otherwise be cut down to an empty
  // path.
  if (name.size() <= kWindowsSuffix.size()) return false;
  return std::equal(kWindowsSuffix.begin(), kWindowsSuffix.end(), name.end() - kWindowsSuffix.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool Exists(const std::string& path) {
  // With an error code given, exists() does not throw; a path that cannot be examined counts as
  // absent.
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

bool IsRunFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> FindProgram(const std::string& fullName) {
  if (Exists(fullName)) return fullName;
  if (EndsWithWindowsSuffix(fullName)) {
    const std::string linuxName = fullName.substr(0, fullName.size() - kWindowsSuffix.size());
    if (Exists(linuxName)) return linuxName;
  }
  return std::nullopt;
}

std::optional<std::int64_t> StartProgram(const std::string& path, const std::string& workingDir, std::string* why) {
  const auto fail = [why](std::string reason) -> std::optional<std::int64_t> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  // Only programs: a document or a folder in the Run folder is a failed start,
  // not something to hand to whatever opens such files.
  std::error_code error;
  // status() follows symbolic links, so a link to a regular executable file passes the checks
  // below.
  const auto status = std::filesystem::status(path, error);
  if (error) return fail(error.message());
  if (std::filesystem::is_directory(status)) return fail(std::strerror(EISDIR));
  if (!std::filesystem::is_regular_file(status)) return fail("nije obican file");
  if (::access(path.c_str(), X_OK) != 0) return fail(std::strerror(errno));
  // The program starts in workingDir, so a relative name would be looked for there.
  const std::string absolute = std::filesystem::absolute(path, error).string();
  QProcess process;
  process.setProgram(QString::fromStdString(absolute));
  process.setWorkingDirectory(QString::fromStdString(workingDir));
  qint64 pid = 0;
  if (!process.startDetached(&pid)) return fail(process.errorString().toStdString());
  return pid;
}

}  // namespace kalvento
