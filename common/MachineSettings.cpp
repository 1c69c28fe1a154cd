#include "MachineSettings.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "MemIniFile.h"

namespace kalvento {

std::string MachineSettings::DefaultPath() {
  const char* fromEnvironment = std::getenv("KALVENTO_CONF");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return "/etc/kalvento/kalvento.conf";
}

namespace {

// What tells one state of the file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static std::optional<FileIdentity> Of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }
  // Changed long enough ago that a later change shows in its times.
  bool SettledAt(std::chrono::system_clock::time_point clock) const {
    constexpr auto kSettled = std::chrono::seconds(2);
    const auto since = [&](const timespec& t) {
      return clock -
             std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                 std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    };
    return since(modified) >= kSettled && since(changed) >= kSettled;
  }
  bool operator==(const FileIdentity& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

}  // namespace

struct MachineSettings::LastRead {
  std::mutex mutex;
  std::optional<FileIdentity> identity;
  std::optional<MemIniFile> contents;
};

MachineSettings::MachineSettings(std::string path) : path_(std::move(path)), lastRead_(std::make_shared<LastRead>()) {}

std::string MachineSettings::Value(const std::string& section, const std::string& name) const {
  // As the registry is, the file is consulted at every request: an edit
  // counts at once. Only an unchanged file is not read again.
  const std::optional<FileIdentity> now = FileIdentity::Of(path_);
  const std::lock_guard lock(lastRead_->mutex);
  if (!now) {
    lastRead_->identity.reset();
    lastRead_->contents.reset();
    return {};
  }
  if (!lastRead_->contents || !lastRead_->identity || !(*lastRead_->identity == *now)) {
    lastRead_->contents.emplace(path_, MemIniFile::Links::Followed);
    // Trusted only once the file is older than the file system's clock tick:
    // an edit in the same tick as the read, of the same size, would carry
    // the same times. Such a file is read again at the next request.
    const std::optional<FileIdentity> after = FileIdentity::Of(path_);
    lastRead_->identity =
        after && *after == *now && now->SettledAt(std::chrono::system_clock::now()) ? now : std::nullopt;
  }
  return lastRead_->contents->ReadString(section, name);
}

std::string MachineSettings::PortDevice(const std::string& portName) const {
  if (portName.size() < 4) return {};
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) return {};
  }
  long number = 0;
  for (size_t i = 3; i < portName.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(portName[i]))) return {};
    number = number * 10 + (portName[i] - '0');
    if (number > 999) return {};
  }
  if (number < 1) return {};
  const std::string canonical = "COM" + std::to_string(number);
  if (std::string device = Value("Ports", canonical); !device.empty()) return device;
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::string MachineSettings::AnsiCodePage() const {
  std::string codePage = Kalvento("AnsiCodePage");
  return codePage.empty() ? "CP1250" : codePage;
}

}  // namespace kalvento
