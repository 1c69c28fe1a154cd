#include "P00_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "UniqueFd.h"
#include "WriteAll.h"

namespace kalvento {
namespace {

// The folder part of a path: everything before the last "/".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void Log::Write(const std::string& text) const {
  // A name that does not sort after a single blank (empty, or only control
  // characters) switches logging off.
  if (!(FileName > " ")) return;

  const std::string folder = FolderOf(FileName);
  if (folder > " ") {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }

  const UniqueFd file(::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664));
  if (!file.Valid()) return;

  // One write() of the whole line, so a reader never sees half a stamp.
  // A failure loses the line, as any logging failure.
  WriteAll(file.Get(), FormatLogStamp(clock_->Now()) + " " + text + "\n");
}

}  // namespace kalvento
