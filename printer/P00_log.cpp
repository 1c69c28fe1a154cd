#include "P00_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "PlainFiles.h"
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

  // The logs folder is the group's: a link or a FIFO a member put under the
  // log's name is replaced by a file, never written through, and the new
  // file says so in its first line.
  const AppendTarget file = OpenPlainFileForAppend(FileName, kLogFileMode);
  if (!file.fd.Valid()) return;
  const std::string stamp = FormatLogStamp(clock_->Now());
  if (!file.replaced.empty()) {
    WriteAll(file.fd.Get(),
             stamp + " Dnevnik " + FileName + " je bio " + file.replaced + "; zamenjen je novim fajlom\n");
  }

  // One write() of the whole line, so a reader never sees half a stamp.
  // A failure loses the line, as any logging failure.
  WriteAll(file.fd.Get(), stamp + " " + text + "\n");
}

}  // namespace kalvento
