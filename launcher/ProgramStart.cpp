#include "ProgramStart.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kalvento {
namespace {

constexpr std::string_view kWindowsSuffix = ".exe";

bool EndsWithWindowsSuffix(const std::string& name) {
  if (name.size() <= kWindowsSuffix.size()) return false;
  return std::equal(kWindowsSuffix.begin(), kWindowsSuffix.end(), name.end() - kWindowsSuffix.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool Exists(const std::string& path) {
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

std::optional<std::int64_t> StartProgram(const std::string& path, const std::string& workingDir) {
  // Only programs: a document or a folder in the Run folder is a failed start,
  // not something to hand to whatever opens such files.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored) || ::access(path.c_str(), X_OK) != 0) return std::nullopt;
  // The program starts in workingDir, so a relative name would be looked for there.
  const std::string absolute = std::filesystem::absolute(path, ignored).string();
  qint64 pid = 0;
  if (!QProcess::startDetached(QString::fromStdString(absolute), QStringList(), QString::fromStdString(workingDir),
                               &pid)) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace kalvento
