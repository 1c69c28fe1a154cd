#include "P00_util.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "MemIniFile.h"
#include "ReplacingFile.h"

namespace kalvento {

bool CopyFileOver(const std::string& source, const std::string& destination) {
  // A new file renamed over the destination: a link someone placed under
  // its name in a shared folder is replaced, never written through.
  try {
    CopyIntoReplacingFile(source, destination);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool MoveFileByCopy(const std::string& source, const std::string& destination) {
  if (!CopyFileOver(source, destination)) return false;
  return DeleteFileNamed(source);
}

bool DeleteFileNamed(const std::string& name) {
  // The error_code overloads are used because the plain ones throw on failure.
  std::error_code error;
  // A folder is not a file; remove() would delete an empty one.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(name, error))) return false;
  // For a missing file remove() returns false without setting an error, so both results are
  // needed.
  return std::filesystem::remove(name, error) && !error;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL leads to the fallback; other failures, EEXIST among them, go straight to the
  // caller.
  if (errno != EINVAL) return errno;
  // A file system without RENAME_NOREPLACE: look first. Only the link
  // renames into these names, so nothing comes between.
  struct stat info {};
  // Unlike stat, lstat also finds a symbolic link whose target is gone, so such a name counts as
  // taken.
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string TransactionStamp(const Clock& clock) {
  const LocalTime now = clock.Now();
  char millis[8];
  // Padding keeps the stamps equally long: 7 becomes "007".
  std::snprintf(millis, sizeof millis, "%03d", now.millisecond);
  return FormatLogStamp(now) + ":" + millis;
}

std::string FormatPrinterDateTime(const LocalTime& printerClock) {
  if (printerClock.year == 0) return "1899-12-30 00:00:00";
  return FormatLogStamp(printerClock);
}

std::string CollapseSpaces(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Only the blank character counts; tabs and line breaks are kept.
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
