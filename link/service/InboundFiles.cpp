/*
 * Decides which inbound files are complete, lists them in working order and gives them hidden
 * claim names while they are worked on. A scan starts a new pass in WriteActivity, asks it about
 * one directory entry after another and stops taking files at the first one still busy. The
 * stability check lives on a map of sizes and times kept between passes, so BeginPass has to run
 * once per scan before files are judged. The claim functions share one naming scheme, so a claim
 * found later can be turned back into its request name.
 */
#include "InboundFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>
#include <string_view>

#include "AsciiText.h"
#include "P00_util.h"
#include "UniqueFd.h"

namespace kalvento {
namespace {

constexpr std::string_view kClaimSuffix = ".claimed";

// Replaces only the default action; a handler already installed for SIGIO stays in place.
void IgnoreLeaseBreakSignal() {
  struct sigaction current {};
  if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    ::signal(SIGIO, SIG_IGN);
  }
}

// Picks the numeric entries of /proc and of an fd folder, which also drops "." and "..". Empty
// text is not a number.
bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (std::isdigit(static_cast<unsigned char>(*text)) == 0) return false;
  }
  return true;
}

// The access mode of an open file as /proc/<pid>/fdinfo/<fd> reports it.
bool FdOpenForWriting(const std::string& fdinfo) {
  std::ifstream in(fdinfo);
  std::string key;
  while (in >> key) {
    if (key == "flags:") {
      std::string octal;
      in >> octal;
      // The value is octal: "0100001" masked with O_ACCMODE leaves 1, O_WRONLY, so the file counts
      // as open for writing.
      const unsigned long flags = std::stoul(octal, nullptr, 8);
      return (flags & O_ACCMODE) != O_RDONLY;
    }
    // Skips the remainder of a line with another key, so that the next word read is a key again.
    std::string rest;
    std::getline(in, rest);
  }
  // An fd that vanished meanwhile: nothing to worry about.
  return false;
}

}  // namespace

WriteActivity::WriteActivity(Method strongest) : strongest_(strongest) {
  if (strongest_ == Method::Lease) IgnoreLeaseBreakSignal();
}

void WriteActivity::BeginPass() {
  ++pass_;
  // Keeps entries seen in the pass just ended. On entering pass 5, one last seen in pass 4 stays
  // (4 + 1 is not below 5) and one from pass 3 goes.
  std::erase_if(seen_, [this](const auto& entry) { return entry.second.lastPass + 1 < pass_; });
}

bool WriteActivity::Finished(const std::string& path) {
  // O_NONBLOCK makes the open fail with EWOULDBLOCK where another's lease would otherwise make it
  // wait. The descriptor must be read-only: a writable one of our own would make the read lease
  // fail.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  // Another process holds a lease on it: it is about to change it.
  if (!fd.Valid() && errno == EWOULDBLOCK) return false;
  // A file that cannot be opened at all (no right to read it) must not hold
  // up the folder: without a descriptor there is no lease, and the other
  // methods decide.
  if (fd.Valid() && strongest_ == Method::Lease) {
    lastMethod_ = Method::Lease;
    const Verdict verdict = ByLease(fd.Get());
    if (verdict != Verdict::Unknown) return verdict == Verdict::Finished;
  }
  // Reached when there was no descriptor, the lease could not decide, or a weaker method was
  // chosen at construction.
  if (strongest_ != Method::Stability) {
    lastMethod_ = Method::ProcessTable;
    const Verdict verdict = ByProcessTable(path);
    if (verdict != Verdict::Unknown) return verdict == Verdict::Finished;
  }
  lastMethod_ = Method::Stability;
  return ByStability(path);
}

// Unlike Finished, an undecided answer counts as "not writing", and the stability record is
// neither read nor changed.
bool WriteActivity::Writing(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return errno == EWOULDBLOCK;
  if (strongest_ == Method::Lease) {
    const Verdict verdict = ByLease(fd.Get());
    if (verdict != Verdict::Unknown) return verdict == Verdict::Busy;
  }
  if (strongest_ != Method::Stability) return ByProcessTable(path) == Verdict::Busy;
  return false;
}

void WriteActivity::Note(const std::string& path) { ByStability(path); }

WriteActivity::Verdict WriteActivity::ByLease(int fd) const {
  // Success proves that no writer was there at that moment; the lease itself is not needed further
  // and is released before returning.
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return Verdict::Finished;
  }
  // EACCES/EPERM: neither owner nor CAP_LEASE; EINVAL: no leases on this
  // file system. Only EAGAIN says a writer is there.
  return errno == EAGAIN ? Verdict::Busy : Verdict::Unknown;
}

WriteActivity::Verdict WriteActivity::ByProcessTable(const std::string& path) const {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return Verdict::Unknown;

  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return Verdict::Unknown;
  bool complete = true;
  bool writer = false;
  while (const dirent* process = ::readdir(proc)) {
    if (!AllDigits(process->d_name)) continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (fds == nullptr) {
      // A process that ended meanwhile is no writer; one we may not look
      // into could be.
      if (errno != ENOENT) complete = false;
      continue;
    }
    while (const dirent* fd = ::readdir(fds)) {
      if (!AllDigits(fd->d_name)) continue;
      struct stat open {};
      // stat follows the fd link to the open file itself. Comparing device and inode finds it
      // whatever name it was opened under, even after a rename.
      if (::stat((base + "/fd/" + fd->d_name).c_str(), &open) != 0) continue;
      if (open.st_dev != target.st_dev || open.st_ino != target.st_ino) continue;
      if (FdOpenForWriting(base + "/fdinfo/" + fd->d_name)) {
        writer = true;
        break;
      }
    }
    ::closedir(fds);
    if (writer) break;
  }
  ::closedir(proc);
  if (writer) return Verdict::Busy;
  // One writer found is proof even if some processes could not be read, but "no writer" holds only
  // after a complete look.
  return complete ? Verdict::Finished : Verdict::Unknown;
}

bool WriteActivity::ByStability(const std::string& path) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return false;
  const std::int64_t size = now.st_size;
  // Seconds and nanoseconds are joined into one number, so two writes within the same second can
  // still be told apart.
  const std::int64_t mtimeNs = static_cast<std::int64_t>(now.st_mtim.tv_sec) * 1'000'000'000 + now.st_mtim.tv_nsec;
  Seen& seen = seen_[path];
  // lastPass 0 marks an entry the map has just created, since pass_ starts at 1.
  const bool unchanged = seen.lastPass != 0 && seen.size == size && seen.mtimeNs == mtimeNs;
  if (!unchanged) seen = Seen{size, mtimeNs, pass_, pass_};
  seen.lastPass = pass_;
  // Two looks within one pass are not enough. A file first seen in pass 2 gives false; unchanged
  // in pass 3 it gives true; changed in pass 3 it starts over and can pass in 4 at the earliest.
  return unchanged && seen.firstPass < pass_;
}

std::string KindPrefix(const std::string& name) {
  // A name shorter than four characters is compared whole and matches no kind. The result is in
  // upper case, so callers can compare it directly.
  const std::string prefix = AsciiUpper(std::string_view(name).substr(0, 4));
  if (prefix == "ABC_" || prefix == "ART-" || prefix == "TXT_" || prefix == "CMD_") return prefix;
  return {};
}

bool HasPacketExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && AsciiUpper(std::string_view(name).substr(dot)) == ".MLX";
}

std::string PacketName(const std::string& name) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".mlx";
}

bool NameLess(const std::string& a, const std::string& b) {
  const std::string upperA = AsciiUpper(a);
  const std::string upperB = AsciiUpper(b);
  // The byte order as tie-break keeps distinct names from comparing equal, so the sorted list does
  // not depend on the folder's order: "ABC_1" comes before "abc_1".
  if (upperA != upperB) return upperA < upperB;
  return a < b;
}

std::vector<std::string> ScanInbound(const std::string& folder, WriteActivity& activity, WaitingFiles* waiting,
                                     std::vector<std::string>* notFiles) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  // Only after the folder has opened: a failed scan does not count as a pass, so the remembered
  // sizes do not age.
  activity.BeginPass();
  bool stopped = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
    const std::string path = folder + "/" + name;
    struct stat info {};
    // Plain files only: a link could lead the link to read (and answer with)
    // a file that was never dropped here.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode)) {
      if (notFiles != nullptr && !KindPrefix(name).empty()) notFiles->push_back(name);
      continue;
    }
    if (waiting != nullptr) waiting->Add(name, info.st_mtim.tv_sec);
    if (stopped) {
      // Waits with the file the scan stopped at, but is seen now, so that
      // the stability check can let it through together with that one.
      activity.Note(path);
      continue;
    }
    // Asked before the kind is looked at, so a busy file of an unknown kind stops the scan too.
    if (!activity.Finished(path)) {
      stopped = true;  // it and everything listed after it wait
      continue;
    }
    const std::string prefix = KindPrefix(name);
    if (prefix.empty()) continue;
    // "0" sorts before the letters that begin the other kinds. The listed name, such as
    // "0CMD_1.txt", is then not the name on disk.
    names.push_back(prefix == "CMD_" ? "0" + name : name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

std::string ClaimedName(const std::string& request) { return "." + request + std::string(kClaimSuffix); }

bool ClaimFits(const std::string& name) {
  // The dot and the suffix add 9 bytes, so with a NAME_MAX of 255 a request may have 246. One
  // without an extension gains ".mlx" as a packet and may have only 242.
  const auto fits = [](const std::string& request) { return ClaimedName(request).size() <= NAME_MAX; };
  return fits(name) && (HasPacketExtension(name) || fits(PacketName(name)));
}

std::string RequestOfClaim(const std::string& name) {
  // The length test leaves at least one character for the request: ".ABC_1.txt.claimed" gives
  // "ABC_1.txt", while "..claimed" gives nothing.
  if (name.size() <= 1 + kClaimSuffix.size() || name[0] != '.' || !name.ends_with(kClaimSuffix)) return {};
  std::string request = name.substr(1, name.size() - 1 - kClaimSuffix.size());
  // Another program's hidden file with the same suffix is not taken for a claim.
  if (KindPrefix(request).empty()) return {};
  return request;
}

int ClaimRequest(const std::string& folder, const std::string& found, const std::string& request) {
  return RenameWithoutReplacing(folder + "/" + found, folder + "/" + ClaimedName(request));
}

std::vector<std::string> ClaimsIn(const std::string& folder) {
  std::vector<std::string> claims;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return claims;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    // The name is tested first, so lstat runs only for claim names; a link with such a name is
    // left out, not followed.
    if (RequestOfClaim(name).empty() || ::lstat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    claims.push_back(name);
  }
  ::closedir(dir);
  return claims;
}

}  // namespace kalvento
