// TFormLnkWork: the work form the request handlers share; for now the writer
// of every answer file.
//
// An answer has the name of the file it answers with the extension replaced
// by ".ok" (success) or ".err" (failure), and holds one line of text ended by
// CR LF, in the ANSI code page. The fixed answer "Comm.err" keeps its name.
//
// An answer appears in the answer folder whole or not at all: it is written
// under a hidden temporary name in the answer folder itself ("." + name +
// ".tmp", which no reader of answers takes) and renamed into place, which
// replaces an earlier answer of the same name. Nothing is written anywhere
// else.
// Main thread only (one writer at a time per answer folder).
#pragma once

#include <functional>
#include <string>

namespace kalvento {

class TFormLnkWork {
 public:
  // Gives the answer folder (IniLink::GetFromFPDir); asked afresh at every
  // answer, because the folder setting may change while the link runs.
  using FolderSource = std::function<std::string()>;

  // codePage: the ANSI code page answers are written in
  // (MachineSettings::AnsiCodePage()).
  explicit TFormLnkWork(FolderSource answerFolder, std::string codePage = "CP1250");

  // Answers the request `file` (a file name without folder) with the line
  // `text` (UTF-8; line breaks inside it are written unchanged). Throws
  // LinkError when `file` is not a plain file name, when the answer folder is
  // not set, or when the answer cannot be written; an earlier answer of the
  // same name then stays as it was.
  void WriteAnswer(const std::string& file, const std::string& text, bool ok) const;

 private:
  FolderSource answerFolder_;
  std::string codePage_;
};

// The answer's file name: `file` with its extension (from its last ".")
// replaced by ".ok" or ".err", or with it appended when it has none.
std::string AnswerName(const std::string& file, bool ok);

}  // namespace kalvento
