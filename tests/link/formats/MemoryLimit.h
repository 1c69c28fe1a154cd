// RunUnderMemoryLimit: runs a piece of work in a child process that may not
// grow its resident memory by more than a given amount.
//
// The sanitizers of the test build reserve terabytes of address space, so an
// address-space limit (RLIMIT_AS) would stop every allocation; instead a
// watchdog thread in the child reads /proc/self/statm every 2 ms and ends the
// child at once when its resident memory has grown past the limit. A reader
// that allocates without bound is stopped long before it threatens the
// machine, and the test sees it as kExceeded.
//
//   const int status = RunUnderMemoryLimit(192, [&] { return Reader(bytes) ? 1 : 0; });
//   EXPECT_EQ(status, 0);
//
// `work` runs in the child (a copy of this process after fork) and returns
// the child's exit status; an exception escaping it gives kThrew. The child
// leaves with _exit, so nothing of the parent's state is torn down twice.
// Not thread-safe (fork); call from the test's own thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace kalvento::testing {

inline constexpr int kExceeded = 97;
inline constexpr int kThrew = 98;

inline long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The child's exit status, or -signal when it was killed.
inline int RunUnderMemoryLimit(long limitMegabytes, const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const long ceiling = ResidentBytes() + limitMegabytes * 1024 * 1024;
    std::thread([ceiling] {
      for (;;) {
        if (ResidentBytes() > ceiling) ::_exit(kExceeded);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }).detach();
    int status = kThrew;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace kalvento::testing
