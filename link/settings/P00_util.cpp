#include "P00_util.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "MemIniFile.h"

namespace kalvento {

bool CopyFileOver(const std::string& source, const std::string& destination) {
  std::error_code error;
  return std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing,
                                    error) &&
         !error;
}

bool MoveFileByCopy(const std::string& source, const std::string& destination) {
  if (!CopyFileOver(source, destination)) return false;
  return DeleteFileNamed(source);
}

bool DeleteFileNamed(const std::string& name) {
  std::error_code error;
  // A folder is not a file; remove() would delete an empty one.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(name, error))) return false;
  return std::filesystem::remove(name, error) && !error;
}

std::string TransactionStamp(const Clock& clock) {
  const LocalTime now = clock.Now();
  char millis[8];
  std::snprintf(millis, sizeof millis, "%03d", now.millisecond);
  return FormatLogStamp(now) + ":" + millis;
}

std::string CollapseSpaces(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  return result;
}

std::string StripQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c != '\'' && c != '`' && c != '"') result += c;
  }
  return result;
}

bool WriteVersions(const std::string& applDir, const std::string& prefix, const std::string& programVersion,
                   const std::string& databaseVersion) {
  MemIniFile versions(applDir + "/Version.ini");
  versions.WriteString("Versions", prefix + "_PRG", programVersion);
  versions.WriteString("Versions", prefix + "_FDB", databaseVersion);
  return versions.WriteBack();
}

}  // namespace kalvento
