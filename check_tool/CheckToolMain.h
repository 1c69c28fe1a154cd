// The start of the connection check tool, in both builds.
//
//   Proveravac [--scan] [--port COMn|/dev/...] | --version
//
// Without options: the window (TFormFPCheck); without a screen (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM) it says so on standard error and scans
// as --scan does. --scan: the same port scan without windows, its texts on
// standard output and each port asked on standard error; exit status 0 when
// the printer was found, 1 otherwise. --port: ask that one port only, a
// name mapped like the others or a device path such as
// /dev/serial/by-id/... (window and --scan alike). --version: the program's
// name and the project's version. A wrong option: usage on standard error,
// status 2.
//
// The full build refuses to run while any program holds the family's lock
// "DravOnlyOneInstance" (so the serial ports are free): it says "Neki od
// Kalvento programa je vec startovan!" (a box, or standard output with
// --scan), asks the running tool to come to the front ("DravOnlyOne") and
// ends (status 0, with --scan 1: no printer was found by this run). Otherwise
// it holds that lock until it ends. The reduced build makes no such check.
// An error that escapes the start is shown (box and standard error), status 1.
#pragma once

#include <iosfwd>

#include "Mainfpcheck.h"

namespace kalvento {

inline constexpr const char* kInstanceLockName = "DravOnlyOneInstance";
inline constexpr const char* kAlreadyRunning = "Neki od Kalvento programa je vec startovan!";

// The program's name for --version and messages.
const char* CheckToolProgramName(CheckToolEdition edition);

// Tells the operator that a program of the family runs (a box with windows,
// else a line on `out`) and asks the running tool to come to the front.
void TellAlreadyRunning(bool windows, std::ostream& out);

// The whole program; `argc`/`argv` as main() got them.
int RunCheckTool(CheckToolEdition edition, int argc, char** argv);

}  // namespace kalvento
