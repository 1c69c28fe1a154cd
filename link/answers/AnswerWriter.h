// AnswerWriter: the writer of every answer file of the link. Every kind of
// request (receipts, commands, texts, articles) and the work pass answer
// through it; nothing else writes into the answer folder.
//
// What it promises:
//   - Exactly once per call: one WriteAnswer, one answer file. Whether a
//     request is answered once is the caller's part: a receipt that reached
//     curr_abc is answered through the owed answers (OwedAnswers.h), so a
//     stop between its commit and its answer neither loses nor repeats it.
//   - Atomic: an answer appears in the answer folder whole or not at all. It
//     is written under a hidden temporary name in the answer folder itself
//     ("." + name + ".tmp", which no reader of answers takes), put on the
//     disk, and renamed into place, which replaces an earlier answer of the
//     same name. After a power cut the answer is either whole or absent.
//   - Never through a link: the temporary file is created new (O_EXCL,
//     O_NOFOLLOW), so a symbolic link someone placed in the shared folder is
//     never written through. Nothing is written anywhere else.
//
// An answer has the name of the file it answers with the extension replaced
// by ".ok" (success) or ".err" (failure), and holds one line of text ended by
// CR LF, in the ANSI code page. The fixed answer "Comm.err" keeps its name.
//
// Main thread only (one writer at a time per answer folder).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kalvento {

class AnswerWriter {
 public:
  // Gives the answer folder (IniLink::GetFromFPDir); asked afresh at every
  // answer, because the folder setting may change while the link runs.
  using FolderSource = std::function<std::string()>;

  // codePage: the ANSI code page answers are written in
  // (MachineSettings::AnsiCodePage()).
  explicit AnswerWriter(FolderSource answerFolder, std::string codePage = "CP1250");
  AnswerWriter(const AnswerWriter&) = delete;
  AnswerWriter& operator=(const AnswerWriter&) = delete;

  // Answers the request `file` (a file name without folder) with the line
  // `text` (UTF-8; line breaks inside it are written unchanged). Throws
  // LinkError when `file` is not a plain file name, when the answer folder is
  // not set, or when the answer cannot be written; an earlier answer of the
  // same name then stays as it was.
  void WriteAnswer(const std::string& file, const std::string& text, bool ok) const;

  // Told about every answer once it is written (the link's status); must
  // not throw (what it throws is dropped). Empty: nobody is told.
  using AnswerListener = std::function<void(const std::string& file, const std::string& text, bool ok)>;
  void SetAnswerListener(AnswerListener listener) { answerListener_ = std::move(listener); }

 private:
  FolderSource answerFolder_;
  AnswerListener answerListener_;
  std::string codePage_;
};

// The answer's file name: `file` with its extension (from its last ".")
// replaced by ".ok" or ".err", or with it appended when it has none. A name
// the folder could not hold beside its temporary name (longer than
// kLongestAnswerName bytes) is shortened: its stem is cut (at a whole UTF-8
// character) and "~" and eight hex digits of the whole name's hash are put
// before the extension, so the same request always gets the same answer.
std::string AnswerName(const std::string& file, bool ok);
// The longest answer name: NAME_MAX less what the temporary name adds.
inline constexpr std::size_t kLongestAnswerName = 250;
// True when AnswerName(file, ok) had to shorten the name.
bool AnswerNameShortened(const std::string& file, bool ok);

}  // namespace kalvento
