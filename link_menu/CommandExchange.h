// CommandExchange: the menu's side of the files it shares with the link.
//
// Every action of the menu reaches the link as a command file and comes back
// as an answer file:
//   - the command file "Cmd_<id>.csv" in Local_Install_Dir + "/Exch/Lnk/To_FP",
//     where <id> is the local time "HHNNSS" followed by the milliseconds as
//     three digits (nine digits in all). It holds one line in the ANSI code
//     page: the command code in decimal, a comma and the parameter text, then
//     CR LF; the parameter is put in double quotes (each quote inside doubled)
//     when it holds a blank, a control character, a comma or a double quote,
//     and an empty parameter is written as nothing ("80,").
//   - the answers in Local_Install_Dir + "/Exch/Lnk/From_FP": "Cmd_<id>.ok"
//     (done; empty but for the day close, 90, whose text tells how the day's
//     books stood, and 310), "Cmd_<id>.err" (refused, with the link's text), "Comm.err" (the
//     link lost the printer and ends) and, for command 300, "F_300.ok" with
//     the printer's status. "Comm.err" carries no command's name and the link
//     does not remove it when it starts again, so only one written since the
//     action's first command counts; an older one is a leftover and is
//     removed without a word.
//   - "NoPaper.err" in the answer folder, renewed by the link while the
//     printer has no paper and the link waits to resend.
//   - the link's status file Local_Install_Dir + "/Logs/LINK_status.json",
//     read for the last day close (its member last_day_close).
// The menu always uses these folders below the installation root, even when
// the link itself is set to a remote exchange root.
//
// Names never repeat: an id whose command or answer is still around (a second
// file in the same millisecond, or an unread answer of the same time of day
// from an earlier day) is passed over by waiting for the next millisecond.
// A command file is written under a hidden name and renamed into place
// without replacing anything, so the link never reads half a file and two
// menus never share a name. An action of several commands writes all of its
// files hidden first (Write) and only then puts them in place one by one
// (Place): a full disk refuses the action as a whole, never after its first
// lines went to the printer.
//
//   CommandExchange exchange(root, "CP1250", DefaultClock());
//   const std::string id = exchange.Send(80, "");
//   const FileTime sent = exchange.LastWrittenAt();
//   ... later, once a second:  const Answer answer = exchange.Look(id, sent);
//
// Failures throw MenuError with the text for the operator. Not thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Clock.h"

namespace kalvento {

// "HHNNSS" + milliseconds as three digits.
std::string CommandId(const LocalTime& time);

// One command line in the bytes it is written with (the parameter already in
// the code page): code, comma, the parameter quoted when needed, CR LF.
std::string CommandLine(int code, std::string_view parameter);

// The file system's time of a file: answers are compared with the command
// by the times the file system gave both, never with the clock of this PC.
using FileTime = std::filesystem::file_time_type;

enum class AnswerKind {
  None,     // nothing yet
  Ok,       // "Cmd_<id>.ok"; text holds its content (mostly empty)
  Err,      // "Cmd_<id>.err"; text holds its content
  CommErr,  // "Comm.err"; text holds its content
};

struct Answer {
  AnswerKind kind = AnswerKind::None;
  std::string text;  // UTF-8, lines joined by "\n", no line break at the end
};

// A command file written under a hidden name in the inbound folder, which
// the link passes by. Dropped before it was placed, it is removed.
class PendingCommand {
 public:
  PendingCommand(PendingCommand&& other) noexcept;
  PendingCommand& operator=(PendingCommand&&) = delete;
  PendingCommand(const PendingCommand&) = delete;
  PendingCommand& operator=(const PendingCommand&) = delete;
  ~PendingCommand();

 private:
  friend class CommandExchange;
  PendingCommand(std::string hiddenPath, FileTime writtenAt)
      : hiddenPath_(std::move(hiddenPath)), writtenAt_(writtenAt) {}
  std::string hiddenPath_;  // empty once placed
  FileTime writtenAt_;
};

class CommandExchange {
 public:
  // installRoot: Local_Install_Dir. codePage: the ANSI code page of the
  // command and answer files. The clock gives the ids and must outlive this.
  CommandExchange(std::string installRoot, std::string codePage, const Clock& clock);

  std::string InboundDir() const { return installRoot_ + "/Exch/Lnk/To_FP"; }
  std::string AnswerDir() const { return installRoot_ + "/Exch/Lnk/From_FP"; }

  // Writes one command file and gives its id. `parameter` is UTF-8; letters
  // the code page lacks are sent as "?". Throws MenuError when the file
  // cannot be written (the folder missing, no right to write, disk full).
  std::string Send(int code, std::string_view parameter);
  // Send in two steps: Write puts the whole file under a hidden name (throws
  // MenuError like Send); Place names it after the time now and puts it in
  // place, giving its id (throws MenuError when the rename fails; the file
  // stays hidden and is removed with `pending`).
  PendingCommand Write(int code, std::string_view parameter);
  std::string Place(PendingCommand& pending);
  // When the file placed last was written (its modification time).
  FileTime LastWrittenAt() const { return lastWrittenAt_; }

  // One look for the answer to `id`, in this order: "Cmd_<id>.ok",
  // "Cmd_<id>.err", "Comm.err" written at or after `since` (the time of the
  // action's first command file; an older "Comm.err" is deleted and passed
  // over). The file found is deleted ("F_300.ok" is never deleted). Never
  // throws: an answer that cannot be read is shown as what could be read of
  // it.
  Answer Look(const std::string& id, FileTime since) const;

  // Whether "NoPaper.err" was written at or after `since`: the link has been
  // waiting for paper since then (it renews the file at every paper prompt).
  bool PaperOutSince(FileTime since) const;

  // The text of "F_300.ok" (UTF-8, lines joined by "\n"). Throws MenuError
  // when it cannot be read.
  std::string StatusText() const;

  // The last day close as the link's status file tells it, for the status
  // window: "Zatvaranje dana: day 000041 closed: books agree (2024-05-01
  // 21:00:03)", then what differed and, while no operator has acknowledged
  // it, how to; lines joined by "\n". Empty when the file is missing,
  // unreadable or tells of no close. Never throws.
  std::string DayCloseText() const;

 private:
  bool NameTaken(const std::string& id) const;
  // Renames `hidden` to the command file of `id`; false when that name was
  // taken meanwhile.
  bool Rename(const std::string& hidden, const std::string& id) const;

  std::string installRoot_;
  std::string codePage_;
  const Clock& clock_;
  std::string lastId_;
  FileTime lastWrittenAt_{};
  unsigned hiddenCount_ = 0;  // numbers the hidden names of this process
};

}  // namespace kalvento
