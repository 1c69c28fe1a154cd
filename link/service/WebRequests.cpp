/*
 * Takes requests into the link's inbound folder as files and tells what became of them. Put writes
 * the body under a hidden name, then a record of it, then renames the file into sight; a repeated
 * Put is recognised by that record. StateOf looks for the answer in the record, then in the answer
 * folder, and copies one found there into the record, while Remember stores an answer in it
 * directly. Nothing about a request is kept in memory: its state lies in the three folders, whose
 * paths are asked for anew on each use.
 */
#include "WebRequests.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "AnswerWriter.h"
#include "CodePage.h"
#include "InboundFiles.h"
#include "UniqueFd.h"
#include "WriteAll.h"

namespace kalvento {
namespace {

// With the dot and ".put" of HiddenName a name reaches 205 bytes at most, below the 255 that
// common Linux file systems allow.
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr const char* kRecordExtension = ".req";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::system_error Failure(const std::string& path, int error = errno) {
  return std::system_error(error, std::generic_category(), path);
}

UniqueFd OpenFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) throw Failure(folder);
  return fd;
}

// The folder `name` inside `parent`, made when missing; never a link.
UniqueFd OpenOrMakeFolderIn(const std::string& folder) {
  // "/srv/link/rec" gives the parent "/srv/link" and the name "rec"; "/rec" gives "/" and "rec";
  // "rec" gives "." and "rec". Only the last folder is made; a missing parent throws.
  const auto slash = folder.rfind('/');
  const std::string parent =
      slash == std::string::npos || slash == 0 ? (slash == 0 ? "/" : ".") : folder.substr(0, slash);
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const UniqueFd parentFd = OpenFolder(parent);
  // EEXIST also stands for a file or a link of that name; the openat below refuses both through
  // O_DIRECTORY and O_NOFOLLOW.
  if (::mkdirat(parentFd.Get(), name.c_str(), 0770) != 0 && errno != EEXIST) throw Failure(folder);
  UniqueFd fd(::openat(parentFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) throw Failure(folder);
  return fd;
}

bool Exists(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> ReadIn(int folder, const std::string& name, std::size_t limit) {
  // O_NONBLOCK keeps the open from hanging on a FIFO. The fstat on the open descriptor then admits
  // regular files only, so the check and the read concern the same file.
  const UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd.Get(), text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

// `bytes` as the new file `name` in `folder` (a leftover under the name, a
// link included, removed first), on the disk when this returns.
void WriteNewIn(int folder, const std::string& shownFolder, const std::string& name, const std::string& bytes,
                mode_t mode) {
  const std::string shown = shownFolder + "/" + name;
  // O_EXCL below would fail on a leftover of an interrupted run, hence the removal. Callers pass
  // hidden names, so no visible file is lost.
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) throw Failure(shown);
  const UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid()) throw Failure(shown);
  if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
    const int error = errno;
    ::unlinkat(folder, name.c_str(), 0);
    throw Failure(shown, error);
  }
}

std::string HashOf(const std::string& body) {
  return QCryptographicHash::hash(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// No request can bear such a name, as NameProblem refuses a leading dot. "ABC_1.csv" waits as
// ".ABC_1.csv.put".
std::string HiddenName(const std::string& name) { return "." + name + ".put"; }

// The line of an answer file: its first line, without the line's end.
std::string AnswerLine(const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

WebRequests::WebRequests(FolderSource inbound, FolderSource answers, FolderSource records, std::string codePage)
    : inbound_(std::move(inbound)),
      answers_(std::move(answers)),
      records_(std::move(records)),
      codePage_(std::move(codePage)) {}

std::string WebRequests::NameProblem(const std::string& name) {
  const std::string refused = "Pogresno ime zahteva: " + name;
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return refused;
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return refused;
  }
  if (KindPrefix(name).empty()) return refused + " (ime pocinje sa ABC_, ART-, TXT_ ili CMD_)";
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : Lower(name.substr(dot));
  if (extension != ".csv" && extension != ".txt" && extension != ".dbf" && extension != ".xml" && extension != ".mlx") {
    return refused + " (ekstenzija .csv, .txt, .dbf, .xml ili .mlx)";
  }
  // The prefixes are four characters long, so at least one more must stand before the last dot:
  // "ABC_.csv" has it at 4 and is refused, "ABC_1.csv" has it at 5 and passes.
  if (dot <= 4) return refused;
  return {};
}

std::string WebRequests::Stem(const std::string& name) {
  // Relies on the success answer's name ending in three characters, dot included, so that
  // Remember, which cuts at the last dot, reaches the same stem. Requests that share an answer
  // name share one record, hence the name comparisons in Put and StateOf.
  const std::string answer = AnswerName(name, true);
  return answer.substr(0, answer.size() - 3);
}

WebRequests::PutResult WebRequests::Put(const std::string& name, const std::string& body) {
  const std::string stem = Stem(name);
  const std::string hash = HashOf(body);
  PutResult result;
  const std::string inbound = inbound_();
  const UniqueFd in = OpenFolder(inbound);
  if (const std::optional<Record> known = ReadRecord(stem)) {
    if (known->name != name || known->bodyHash != hash) {
      result.kind = PutResult::Kind::Conflict;
      result.conflict = "Zahtev " + name + " je vec primljen sa drugim sadrzajem";
      if (known->name != name) result.conflict = "Ime " + name + " je zauzeto zahtevom " + known->name;
      return result;
    }
    result.kind = PutResult::Kind::Known;
    StateOf(name, &result.answer);
    // The link stopped between the record and the rename: the file is
    // still only hidden, and goes in now.
    if (!result.answer && Exists(in.Get(), HiddenName(name)) && !Exists(in.Get(), name)) {
      if (::renameat2(in.Get(), HiddenName(name).c_str(), in.Get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        throw Failure(inbound + "/" + name);
      }
    }
    return result;
  }
  if (InFlight(name) || AnswerFile(name)) {
    result.kind = PutResult::Kind::Conflict;
    result.conflict = "Ime " + name + " je zauzeto: zahtev tog imena je vec u linku ili odgovoren";
    return result;
  }
  WriteNewIn(in.Get(), inbound, HiddenName(name), body, 0660);
  Record record{name, hash, static_cast<std::int64_t>(std::time(nullptr)), std::nullopt};
  try {
    // The record must precede the rename. After a stop between the two, a repeat finds the record
    // and finishes the rename above; the other way round it would find the file without a record
    // and be refused as a conflict.
    WriteRecord(stem, record);
  } catch (...) {
    ::unlinkat(in.Get(), HiddenName(name).c_str(), 0);
    throw;
  }
  // RENAME_NOREPLACE catches a file of that name that appeared after the InFlight check, instead
  // of overwriting it.
  if (::renameat2(in.Get(), HiddenName(name).c_str(), in.Get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    ::unlinkat(in.Get(), HiddenName(name).c_str(), 0);
    // The record goes as well, or a repeat would be told Known for a request that never went in.
    if (const std::string records = records_(); !records.empty()) {
      ::unlink((records + "/" + stem + kRecordExtension).c_str());
    }
    if (error == EEXIST) {
      result.kind = PutResult::Kind::Conflict;
      result.conflict = "Ime " + name + " je zauzeto: zahtev tog imena je vec u linku ili odgovoren";
      return result;
    }
    throw Failure(inbound + "/" + name, error);
  }
  return result;
}

WebRequests::State WebRequests::StateOf(const std::string& name, std::optional<WebAnswer>* answer) {
  try {
    const std::string stem = Stem(name);
    std::optional<Record> record = ReadRecord(stem);
    if (record && record->name == name && record->answer) {
      if (answer != nullptr) *answer = record->answer;
      return State::Answered;
    }
    if (std::optional<WebAnswer> found = AnswerFile(name)) {
      if (record && record->name == name) {
        // Copied so that the answer can still be given once the answer file is gone.
        record->answer = found;
        WriteRecord(stem, *record);
      }
      if (answer != nullptr) *answer = std::move(found);
      return State::Answered;
    }
    // A record alone is enough: the file may have left the inbound folder before an answer is
    // there.
    if ((record && record->name == name) || InFlight(name)) return State::Waiting;
  } catch (const std::exception&) {
    // A folder that cannot be read knows nothing of the request.
  }
  return State::Unknown;
}

void WebRequests::Remember(const std::string& answerFile, const WebAnswer& answer) {
  try {
    const auto dot = answerFile.rfind('.');
    if (dot == std::string::npos || answerFile.find('/') != std::string::npos) return;
    const std::string stem = answerFile.substr(0, dot);
    std::optional<Record> record = ReadRecord(stem);
    // The first answer stays. Without a record the request did not come through Put, or has been
    // forgotten since, and there is nothing to add to.
    if (!record || record->answer) return;
    record->answer = answer;
    WriteRecord(stem, *record);
  } catch (const std::exception&) {
    // The answer file still holds it.
  }
}

void WebRequests::ForgetReceivedBefore(std::time_t before) {
  try {
    const std::string folder = records_();
    if (folder.empty()) return;
    const UniqueFd fd = OpenOrMakeFolderIn(folder);
    // closedir closes the descriptor it was given, while fstatat and unlinkat still need fd, hence
    // the dup.
    DIR* listing = ::fdopendir(::dup(fd.Get()));
    if (listing == nullptr) return;
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string file = entry->d_name;
      if (file.size() <= 4 || file.front() == '.' || file.substr(file.size() - 4) != kRecordExtension) continue;
      struct stat info {};
      // Age is the record file's modification time, which WriteRecord renews when it adds an
      // answer; the received field is not read here.
      if (::fstatat(fd.Get(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_mtime < before) {
        old.push_back(file);
      }
    }
    ::closedir(listing);
    for (const std::string& file : old) ::unlinkat(fd.Get(), file.c_str(), 0);
  } catch (const std::exception&) {
    // Tried again at the next start.
  }
}

std::optional<WebRequests::Record> WebRequests::ReadRecord(const std::string& stem) const {
  const std::string folder = records_();
  if (folder.empty()) return std::nullopt;
  const UniqueFd fd = OpenOrMakeFolderIn(folder);
  const std::optional<std::string> text = ReadIn(fd.Get(), stem + kRecordExtension, kMaxRecordBytes);
  if (!text) return std::nullopt;
  // "name=", "sha256=", "received=", "answer=" (ok, err or nothing) lines;
  // the answer's text is the rest of the file after "text=".
  Record record;
  std::string answerKind;
  std::size_t at = 0;
  while (at < text->size()) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const std::string line = text->substr(at, end - at);
    // Must be the last entry, as all that follows is taken as it stands, line breaks included. The
    // answer's kind has to come earlier: after "answer=err", "text=Nema papira" gives a failed
    // answer "Nema papira".
    if (line.rfind("text=", 0) == 0) {
      if (!answerKind.empty()) record.answer = WebAnswer{answerKind == "ok", text->substr(at + 5)};
      break;
    }
    const auto equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (key == "name") record.name = value;
    if (key == "sha256") record.bodyHash = value;
    if (key == "received") record.received = std::atoll(value.c_str());
    if (key == "answer") answerKind = value;
    at = end + 1;
  }
  if (record.name.empty() || record.bodyHash.empty()) return std::nullopt;
  return record;
}

void WebRequests::WriteRecord(const std::string& stem, const Record& record) const {
  const std::string folder = records_();
  // Without a records folder Put fails here and takes its hidden file back, while ReadRecord just
  // finds nothing.
  if (folder.empty()) throw Failure("[Api] records", ENOENT);
  const UniqueFd fd = OpenOrMakeFolderIn(folder);
  std::string text =
      "name=" + record.name + "\nsha256=" + record.bodyHash + "\nreceived=" + std::to_string(record.received) + "\n";
  if (record.answer)
    text += std::string("answer=") + (record.answer->ok ? "ok" : "err") + "\ntext=" + record.answer->text;
  const std::string file = stem + kRecordExtension;
  const std::string hidden = "." + file + ".tmp";
  WriteNewIn(fd.Get(), folder, hidden, text, 0640);
  // Unlike the renames in Put this one replaces: the answered record takes the place of the
  // waiting one, and a reader sees either of them whole.
  if (::renameat(fd.Get(), hidden.c_str(), fd.Get(), file.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(fd.Get(), hidden.c_str(), 0);
    throw Failure(folder + "/" + file, error);
  }
  ::fsync(fd.Get());
}

std::optional<WebAnswer> WebRequests::AnswerFile(const std::string& name) const {
  const std::string folder = answers_();
  if (folder.empty()) return std::nullopt;
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  std::optional<WebAnswer> newest;
  struct timespec newestTime {};
  // Both outcomes may exist for a name. The later modification time wins, and on a tie the success
  // file, looked at first, stays: with ok at 100.5 s and err at 101.0 s the error is returned.
  for (const bool ok : {true, false}) {
    const std::string answer = AnswerName(name, ok);
    struct stat info {};
    if (::fstatat(fd.Get(), answer.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::optional<std::string> text = ReadIn(fd.Get(), answer, kMaxRecordBytes);
    if (!text) continue;
    const bool newer = !newest || info.st_mtim.tv_sec > newestTime.tv_sec ||
                       (info.st_mtim.tv_sec == newestTime.tv_sec && info.st_mtim.tv_nsec > newestTime.tv_nsec);
    if (newer) {
      newest = WebAnswer{ok, AnswerLine(CodePageToUtf8(*text, codePage_))};
      newestTime = info.st_mtim;
    }
  }
  return newest;
}

bool WebRequests::InFlight(const std::string& name) const {
  const std::string inbound = inbound_();
  const UniqueFd fd(::open(inbound.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return false;
  const std::string packet = PacketName(name);
  // A request may lie here under its own name, its packet name or the claimed form of either, so
  // all four are tried.
  for (const std::string& candidate : {name, packet, ClaimedName(name), ClaimedName(packet)}) {
    if (Exists(fd.Get(), candidate)) return true;
  }
  return false;
}

}  // namespace kalvento
