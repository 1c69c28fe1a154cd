// Starting one of the family's programs from the installation's Run folder.
//
// FindProgram() decides which file a button means: the name as configured,
// or, for a name ending in ".exe" (any letter case) that is not there, the
// same name without it, so a STARTER.INI brought from a Windows till still
// finds the Linux programs. StartProgram() starts it detached, with no
// parameters and the Run folder as its working folder, and does not wait:
// the started program lives on after the launcher ends.
// Safe to call from any thread; each call stands alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvento {

// True for a name that stands for one file of the Run folder: not empty, no
// "/" anywhere, not "." nor "..". STARTER.INI is written by the whole group;
// a name that leads out of Run ("../Appl/x", "/tmp/x") would let any member
// start a program of theirs as the operator.
bool IsRunFolderName(const std::string& name);

// The existing file for `fullName` (see above); nullopt when neither exists.
std::optional<std::string> FindProgram(const std::string& fullName);

// Starts `path` in `workingDir`. Returns the process id, or nullopt when the
// file is not an executable regular file or the start failed; then `why`
// (when given) says so in the system's words ("Permission denied", "Exec
// format error", ...).
std::optional<std::int64_t> StartProgram(const std::string& path, const std::string& workingDir,
                                         std::string* why = nullptr);

}  // namespace kalvento
