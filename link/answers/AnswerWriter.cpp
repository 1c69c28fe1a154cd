#include "AnswerWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "CodePage.h"
#include "LinkError.h"
#include "WriteAll.h"

namespace kalvento {
namespace {

// Owns a file descriptor; closes it unless it was closed on purpose.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now; false when the close reports a failure (errno set).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

void CheckPlainName(const std::string& file) {
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
      file.find('\0') != std::string::npos) {
    throw LinkError("Neispravno ime fajla za odgovor: \"" + file + "\"");
  }
}

}  // namespace

namespace {

std::string FullAnswerName(const std::string& file, bool ok) {
  const std::size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  return stem + (ok ? ".ok" : ".err");
}

}  // namespace

std::string AnswerName(const std::string& file, bool ok) {
  std::string full = FullAnswerName(file, ok);
  if (full.size() <= kLongestAnswerName) return full;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char tag[16];
  std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(hash));
  const std::string extension = ok ? ".ok" : ".err";
  std::size_t keep = kLongestAnswerName - extension.size() - std::strlen(tag);
  // Never half a character: back to the first byte of one.
  while (keep > 0 && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) --keep;
  return full.substr(0, keep) + tag + extension;
}

bool AnswerNameShortened(const std::string& file, bool ok) {
  return FullAnswerName(file, ok).size() > kLongestAnswerName;
}

AnswerWriter::AnswerWriter(FolderSource answerFolder, std::string codePage)
    : answerFolder_(std::move(answerFolder)), codePage_(std::move(codePage)) {}

void AnswerWriter::WriteAnswer(const std::string& file, const std::string& text, bool ok) const {
  CheckPlainName(file);
  const std::string answer = AnswerName(file, ok);
  const std::string folder = answerFolder_ ? answerFolder_() : std::string();
  if (folder.empty()) throw LinkError("Folder za odgovore nije zadat");

  std::string bytes;
  try {
    bytes = Utf8ToCodePage(text, codePage_) + "\r\n";
  } catch (const std::exception& e) {
    throw LinkError(e.what());
  }

  const std::string target = folder + "/" + answer;
  const std::string partial = folder + "/." + answer + ".tmp";
  const auto fail = [&](int error) {
    ::unlink(partial.c_str());
    throw LinkError("Ne mogu da upišem odgovor " + target + ": " + std::strerror(error));
  };

  // A leftover of an interrupted answer is removed; O_EXCL and O_NOFOLLOW
  // then make sure the answer goes into a new file of ours, not through a
  // link someone placed in the shared folder.
  if (::unlink(partial.c_str()) != 0 && errno != ENOENT) fail(errno);
  Descriptor fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660));
  if (fd.Get() < 0) fail(errno);
  if (!WriteAll(fd.Get(), bytes)) fail(errno);
  // On the disk before it carries the answer's name: after a power cut the
  // answer is either whole or absent.
  if (::fsync(fd.Get()) != 0) fail(errno);
  if (!fd.Close()) fail(errno);
  if (::rename(partial.c_str(), target.c_str()) != 0) fail(errno);
  if (answerListener_) {
    try {
      answerListener_(file, text, ok);
    } catch (...) {
      // Whoever listens never changes what was answered.
    }
  }
}

}  // namespace kalvento
