// WebRequests: the file side of the link's HTTP interface. A request that
// comes over HTTP becomes an inbound file like any other, so the work pass,
// its order, its claims and its answers are the ones every file gets; this
// class adds what HTTP needs on top: the request's name is its idempotency
// key.
//
// Delivery (Put): the body is written under the hidden name
// "." + name + ".put" in the inbound folder (created new, never through a
// link), put on the disk, the request's record written, and then renamed to
// its name without replacing a file that stands there. A record is the
// request's name, its body's SHA-256 and, once known, its answer; records
// live in their own folder (one file per request, "NAME.req" after the
// answer's stem) and are forgotten after KeepDays.
//
// Exactly once: a name with a record is never written into the folder
// again, except its own hidden file still waiting for its rename (the link
// stopped between the record and the rename). A name without a record whose
// file or answer is already there (a producer's request, or one forgotten)
// is refused as taken. So a retry of a request, whether its answer came,
// is coming, or was lost with the connection, never prints twice.
//
// Answers are read from the answer folder (the answer's stem with ".ok" or
// ".err", in the ANSI code page) and kept in the record, so a request whose
// answer file a caller took away is still answered.
//
// Every file below the shared folders is opened through the folder's
// descriptor with O_NOFOLLOW; failures are std::system_error naming the path.
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace kalvento {

struct WebAnswer {
  bool ok = false;
  std::string text;  // UTF-8, without the line's end
};

class WebRequests {
 public:
  using FolderSource = std::function<std::string()>;
  WebRequests(FolderSource inbound, FolderSource answers, FolderSource records, std::string codePage);

  // Empty when `name` is a request name of the inbound folder (a known
  // kind's prefix, one of the inbound extensions, a plain visible name);
  // otherwise the text that refuses it.
  static std::string NameProblem(const std::string& name);

  struct PutResult {
    enum class Kind { Delivered, Known, Conflict } kind = Kind::Delivered;
    std::string conflict;             // Conflict: why
    std::optional<WebAnswer> answer;  // Known: the answer, when it came
  };
  // Delivers `body` as the request `name` (NameProblem(name) empty), or
  // says what is already known of it. Throws std::system_error when the
  // file or its record cannot be written (then nothing was delivered).
  PutResult Put(const std::string& name, const std::string& body);

  enum class State { Unknown, Waiting, Answered };
  // What is known of `name`: its answer (kept in its record once read), or
  // whether it waits. Never throws.
  State StateOf(const std::string& name, std::optional<WebAnswer>* answer = nullptr);
  // The answer of `name`, when it is there.
  std::optional<WebAnswer> AnswerOf(const std::string& name) {
    std::optional<WebAnswer> answer;
    StateOf(name, &answer);
    return answer;
  }
  // Keeps the answer just written as `answerFile` ("ABC_1.ok") in the
  // record of its request, when it has one. Never throws.
  void Remember(const std::string& answerFile, const WebAnswer& answer);
  // Removes the records received before `before`. Never throws.
  void ForgetReceivedBefore(std::time_t before);

  // The key of a request: its answer's stem ("ABC_1" for "ABC_1.csv").
  static std::string Stem(const std::string& name);

 private:
  struct Record {
    std::string name;
    std::string bodyHash;
    std::int64_t received = 0;
    std::optional<WebAnswer> answer;
  };
  std::optional<Record> ReadRecord(const std::string& stem) const;
  void WriteRecord(const std::string& stem, const Record& record) const;
  std::optional<WebAnswer> AnswerFile(const std::string& name) const;
  // Whether the work pass has the request anywhere in the inbound folder
  // (under its name, as its packet, or claimed).
  bool InFlight(const std::string& name) const;

  FolderSource inbound_;
  FolderSource answers_;
  FolderSource records_;
  std::string codePage_;
};

}  // namespace kalvento
