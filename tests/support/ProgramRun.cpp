#include "ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace kalvento::test {

ProgramRun RunCommandLine(const std::string& commandLine) {
  ProgramRun run;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kalvento::test
