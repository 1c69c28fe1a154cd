// RunCommandLine: runs a command line through the shell, as a test runs one
// of the project's programs, and collects what it writes to standard output.
// Redirections belong to the command line ("2>&1", "2>/dev/null").
#pragma once

#include <string>

namespace kalvento::test {

struct ProgramRun {
  int exitStatus = -1;  // -1: it could not be started, or did not exit
  std::string output;   // standard output, as written
};

ProgramRun RunCommandLine(const std::string& commandLine);

}  // namespace kalvento::test
