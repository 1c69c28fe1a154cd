/*
 * Turns each finished printer command into one line of text and appends it to a trace file, when
 * the machine settings switch tracing on. The port calls Exchanged after a command; it checks the
 * switch, has Line format the record, moves a full file aside, then opens, appends and closes. The
 * settings are asked again for every command, and no file stays open between calls.
 */
#include "PrinterTrace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "P00_log.h"
#include "PlainFiles.h"
#include "StatusNames.h"
#include "WriteAll.h"

namespace kalvento {
namespace {

std::string Lower(std::string text) {
  // Going through unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The bytes between quotes: printable ASCII as it is, everything else as \xNN.
std::string Quoted(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Quote and backslash are escaped too, so a bare quote always ends the field; a carriage
    // return shows as \x0D.
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

}  // namespace

PrinterTrace::PrinterTrace(MachineSettings machine, std::string file, const Clock& clock)
    : machine_(std::move(machine)), file_(std::move(file)), clock_(&clock) {}

bool PrinterTrace::Enabled() const {
  const std::string value = Lower(machine_.Value("Printer", "Trace"));
  return value == "1" || value == "yes" || value == "on" || value == "true";
}

std::uintmax_t PrinterTrace::LimitBytes() const {
  const std::string text = machine_.Value("Printer", "TraceLimitKB");
  std::uintmax_t kilobytes = kDefaultLimitKB;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilobytes);
  // The whole text must be a number: empty, "512x" or an out-of-range value gives the default,
  // while "0" parses and is raised to the smallest limit.
  if (error != std::errc() || end != text.data() + text.size()) kilobytes = kDefaultLimitKB;
  return std::max(kilobytes, kSmallestLimitKB) * 1024;
}

std::string PrinterTrace::OldFile() const {
  const std::filesystem::path path(file_);
  // "logs/trace.log" gives "logs/trace.old.log", in the same folder, so the rename stays within
  // one file system.
  return (path.parent_path() / (path.stem().string() + ".old" + path.extension().string())).string();
}

std::string PrinterTrace::Line(const FPCommand00& record, std::chrono::milliseconds took, const LocalTime& at) {
  char millis[16];
  std::snprintf(millis, sizeof millis, ".%03d", at.millisecond);
  std::string names;
  for (const std::string& name : SetStatusBitNames(record.Status)) names += (names.empty() ? "" : " ") + name;
  return FormatLogStamp(at) + millis + " seq=" + std::to_string(record.Seq) + " cmd=" + std::to_string(record.Command) +
         " data=" + Quoted(MaskedData(record.Command, record.Data)) + " reply=" + Quoted(record.Reply) +
         " status=" + StatusHex(record.Status) + " [" + names + "] e=" + std::to_string(record.Error) +
         " attempts=" + std::to_string(record.Attempts) + " refusals=" + std::to_string(record.Refusals) +
         " ms=" + std::to_string(took.count());
}

void PrinterTrace::Exchanged(const FPCommand00& record, std::chrono::milliseconds took) {
  if (file_.empty() || !Enabled()) return;
  const std::string line = Line(record, took, clock_->Now()) + "\n";

  struct stat info {};
  // Done before the file is opened, since a descriptor follows its file through a rename. A
  // missing file fails lstat and skips this; a line that exactly reaches the limit still fits. The
  // rename replaces the previous old file, so one older generation is kept.
  if (::lstat(file_.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) + line.size() > LimitBytes()) {
    // The newest lines are the ones a technician needs: the older half goes.
    ::rename(file_.c_str(), OldFile().c_str());
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ignored);
  // A link or FIFO under the trace's name is replaced, never written through.
  const AppendTarget file = OpenPlainFileForAppend(file_, Log::kLogFileMode);
  if (!file.fd.Valid()) return;  // a failure loses the line, as any trace failure
  if (!file.replaced.empty()) {
    WriteAll(file.fd.Get(), FormatLogStamp(clock_->Now()) + " Trag " + file_ + " je bio " + file.replaced +
                                "; zamenjen je novim fajlom\n");
  }
  WriteAll(file.fd.Get(), line);
}

}  // namespace kalvento
