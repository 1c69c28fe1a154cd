/*
 * Checks a lock that is known by name, backed by a file in a folder and visible across processes.
 * The fixture gives each test a fresh folder through KALVENTO_LOCK_DIR, which must be set before
 * the first lock is made. Forked children play the other process, reporting through their exit
 * status or a pipe.
 */
#include "NamedMutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kalvento {
namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string and not a constant.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-locks-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("KALVENTO_LOCK_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KALVENTO_LOCK_DIR");
    std::filesystem::remove_all(dir_);
  }

  // Runs `probe` in a child process and returns its exit status.
  template <typename Probe>
  static int InChild(Probe probe) {
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers or flushing the stream buffers it
    // inherited from the test process.
    if (child == 0) ::_exit(probe());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches neither of the 0 and 1 the probes return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
};

TEST_F(NamedMutexTest, OwnedUntilReleasedAndSeenByOtherProcesses) {
  EXPECT_EQ(NamedMutex::LockDir(), dir_);
  EXPECT_FALSE(NamedMutex::Exists("BrovintaStarted"));

  NamedMutex started("BrovintaStarted");
  EXPECT_TRUE(started.Owned());
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/BrovintaStarted.lock"));
  EXPECT_TRUE(NamedMutex::Exists("BrovintaStarted"));
  EXPECT_EQ(InChild([] { return NamedMutex::Exists("BrovintaStarted") ? 1 : 0; }), 1);
  EXPECT_EQ(InChild([] { return NamedMutex("BrovintaStarted").Owned() ? 1 : 0; }), 0);
  EXPECT_FALSE(NamedMutex("BrovintaStarted").Owned());  // a second object of this process neither

  started.Release();
  EXPECT_FALSE(started.Owned());
  EXPECT_FALSE(NamedMutex::Exists("BrovintaStarted"));
  EXPECT_EQ(InChild([] { return NamedMutex("BrovintaStarted").Owned() ? 1 : 0; }), 1);
}

TEST_F(NamedMutexTest, DiesWithItsHolder) {
  // The pipe tells the parent when the child has tried for the lock: the read below blocks until
  // that byte arrives.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    NamedMutex held("YellowMsg");
    char byte = held.Owned() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_TRUE(NamedMutex::Exists("YellowMsg"));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The holder had no chance to release anything, and waitpid has already reaped it, so the lock
  // must have gone with the process.
  EXPECT_FALSE(NamedMutex::Exists("YellowMsg"));
  EXPECT_TRUE(NamedMutex("YellowMsg").Owned());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(NamedMutexTest, MovingKeepsOwnership) {
  NamedMutex first("FP550Fiskalizovan");
  NamedMutex moved(std::move(first));
  EXPECT_TRUE(moved.Owned());
  EXPECT_FALSE(first.Owned());  // NOLINT(bugprone-use-after-move): the moved-from object owns nothing
  // Releasing the emptied object must not free the lock that `moved` now holds, as the next line
  // confirms.
  first.Release();
  EXPECT_TRUE(NamedMutex::Exists("FP550Fiskalizovan"));
}

TEST_F(NamedMutexTest, NamesThatAreNoPlainNamesAreRefused) {
  for (const char* name : {"", "../etc/passwd", "a/b", "..", "ime sa razmakom"}) {
    EXPECT_THROW(NamedMutex{name}, NamedMutexError) << name;
    EXPECT_FALSE(NamedMutex::Exists(name)) << name;
  }
}

TEST_F(NamedMutexTest, AnUnusableLockFolderIsReportedWhenCreating) {
  ::setenv("KALVENTO_LOCK_DIR", (dir_ + "/file-in-the-way/locks").c_str(), 1);
  // A regular file stands where a parent folder is needed, so the lock folder cannot be created,
  // not even by root.
  std::ofstream(dir_ + "/file-in-the-way") << "x";
  EXPECT_THROW(NamedMutex{"BrovintaStarted"}, NamedMutexError);
  EXPECT_FALSE(NamedMutex::Exists("BrovintaStarted"));
}

}  // namespace
}  // namespace kalvento
