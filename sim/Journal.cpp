/*
 * Stamps each event with the local time and stores it as one JSON line in a file, or in memory
 * when the path is empty. The constructor opens the descriptor that Append writes through and the
 * destructor closes it. ReadFile is static and needs only a path, so it shares no state with an
 * open journal.
 */
#include "Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace kalvento::sim {
namespace {

std::string WallClockStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps only the part below a second: 1700000000123 ms gives 123.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace

Journal::Journal(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // fd_ stays -1 here, so Append skips writing and entries reach only the listener.
  if (fd_ < 0) std::fprintf(stderr, "fp550-sim: cannot open journal %s: %s\n", path_.c_str(), std::strerror(errno));
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::Append(Json entry) {
  Json stamped;
  stamped["time"] = WallClockStamp();
  // An entry that is not an object leaves just the time stamp.
  if (entry.is_object())
    for (auto& [key, value] : entry.items()) stamped[key] = std::move(value);
  if (fd_ >= 0) {
    const std::string line = DumpJson(stamped) + "\n";
    // O_APPEND writes of one line land whole; a short write is finished off.
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero also ends the loop, since done would not advance and it could spin forever.
      if (n <= 0) {
        if (!reportedFailure_)
          std::fprintf(stderr, "fp550-sim: cannot write journal %s: %s\n", path_.c_str(), std::strerror(errno));
        reportedFailure_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (listener_) listener_(stamped);
  // Moving comes last because the listener still reads stamped.
  if (path_.empty()) entries_.push_back(std::move(stamped));
}

// A file that cannot be opened gives an empty list, as the first getline fails.
std::vector<Json> Journal::ReadFile(const std::string& path) {
  std::vector<Json> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      entries.push_back(ParseJson(line));
    } catch (const JsonError&) {
      // A line cut short by a crash of the writer.
    }
  }
  return entries;
}

}  // namespace kalvento::sim
