// The family's named locks live in one folder of the group: whoever makes a
// lock file first (root by hand, under umask 077, after a reboot), every
// member must still be able to take and see the lock; and a link planted
// under a lock's name must not get root to create or open anything else.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "NamedMutex.h"
#include "ShopFixture.h"

namespace kalvento::security_test {
namespace {

class LockFilesTest : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    if (HasFatalFailure()) return;
    locks_ = shop_->Path("Logs/locks");
    ::mkdir(locks_.c_str(), 0770);
    ::chown(locks_.c_str(), 0, accounts_->Group());
    ::chmod(locks_.c_str(), 02770);  // as the tmpfiles rule makes /run/lock/kalvento
  }
  // `body` with the lock folder named to NamedMutex, as `account`.
  int WithLocks(const Account& account, const std::function<int()>& body, mode_t umask = 002) {
    return GroupMembers::RunAs(
        account,
        [&] {
          ::setenv("KALVENTO_LOCK_DIR", locks_.c_str(), 1);
          return body();
        },
        umask);
  }
  std::string locks_;
};

TEST_F(LockFilesTest, ALockFileMadeByRootUnderUmask077IsStillTakenAndSeenByAMember) {
  const Account root{"root", 0, 0};
  // A lock file root made with this release, and one an earlier release left
  // root-only (which a member can only read).
  ASSERT_EQ(WithLocks(
                root, [] { return NamedMutex("BrovintaStarted").Owned() ? 0 : 1; }, 077),
            0);
  const std::string old = locks_ + "/PokretaloStarted.lock";
  std::ofstream(old) << "";
  ::chown(old.c_str(), 0, 0);
  ::chmod(old.c_str(), 0644);

  for (const char* name : {"BrovintaStarted", "PokretaloStarted"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WithLocks(accounts_->Operator(),
                        [name] {
                          NamedMutex lock(name);
                          if (!lock.Owned()) return 1;
                          return NamedMutex::Exists(name) ? 0 : 2;  // seen while held
                        }),
              0);
  }
  struct stat info {};
  ASSERT_EQ(::stat((locks_ + "/BrovintaStarted.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, accounts_->Group());
}

TEST_F(LockFilesTest, ALinkUnderALockNameMakesRootCreateNothingAndIsRefused) {
  const std::string planted = shop_->OperatorFile("planted");
  shop_->Plant("Logs/locks/FP550Fiskalizovan.lock", planted);
  shop_->Plant("Logs/locks/YellowMsg.lock", shop_->RootFile());
  shop_->PlantFifo("Logs/locks/DravOnlyOneInstance.lock");
  const Account root{"root", 0, 0};
  for (const char* name : {"FP550Fiskalizovan", "YellowMsg", "DravOnlyOneInstance"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WithLocks(root,
                        [name] {
                          try {
                            NamedMutex lock(name);
                            return 1;
                          } catch (const NamedMutexError&) {
                            return NamedMutex::Exists(name) ? 2 : 0;
                          }
                        }),
              0);
  }
  struct stat info {};
  EXPECT_NE(::lstat(planted.c_str(), &info), 0) << "root made a file through the link";
  shop_->ExpectVictimsUntouched();
}

}  // namespace
}  // namespace kalvento::security_test
