// Small file and text utilities of the link.
//
// The file operations report success as a bool and never throw; a failed
// operation leaves the destination as it found it where the file system
// allows. All functions are safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "Clock.h"

namespace kalvento {

// Copies `source` to `destination`, replacing an existing destination.
bool CopyFileOver(const std::string& source, const std::string& destination);
// Copies with replacement and, only when the copy succeeded, deletes the
// source. True only when both succeeded (a failed delete leaves two copies).
bool MoveFileByCopy(const std::string& source, const std::string& destination);
// Deletes a file; false when it could not (also when it did not exist).
bool DeleteFileNamed(const std::string& name);
// Renames `from` to `to` unless a file of that name exists (never replaces
// one). 0 on success, else the errno of the failure (EEXIST: `to` exists).
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// The local time as "yyyy-mm-dd hh:nn:ss:" followed by three-digit
// milliseconds, e.g. "2009-03-14 08:05:09:042" (the dtm_tran of sale rows).
std::string TransactionStamp(const Clock& clock);

// A printer's date-time as the link writes it, "yyyy-mm-dd hh:nn:ss". The
// zero date-time (a clock that could not be read) gives "1899-12-30
// 00:00:00", the zero date-time of the platform the shops' other programs
// come from.
std::string FormatPrinterDateTime(const LocalTime& printerClock);

// Every run of blanks becomes one blank; nothing is trimmed.
std::string CollapseSpaces(std::string_view text);
// Removes every apostrophe, back-quote and double quote.
std::string StripQuotes(std::string_view text);

// Writes [Versions] prefix_PRG and prefix_FDB into applDir + "/Version.ini",
// leaving the file's other keys alone. False when the file could not be written.
bool WriteVersions(const std::string& applDir, const std::string& prefix, const std::string& programVersion,
                   const std::string& databaseVersion);

// Nothing to do here: no window system of this platform replaces a busy
// program's windows by ghosts. Kept so the start-up reads as on every till.
inline void DisableGhosting() {}

}  // namespace kalvento
