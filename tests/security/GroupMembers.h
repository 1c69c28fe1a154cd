// GroupMembers: real accounts of a throw-away group, for tests that play a
// member of the shop's group against programs that run as another account.
//
// The shop's tree is shared by the group kalvento: the point-of-sale
// programs, the operator and the link's service account are all in it. A
// test here makes such a group and three accounts in it (groupadd, useradd:
// root only), runs a member's moves in a child process as the member and the
// writer under test as root, the service account or the operator, and removes
// the accounts when it ends (also those a crashed earlier run left).
//
//   GroupMembers accounts;                       // throws AccountsError when not root
//   accounts.RunAs(accounts.Member(), [&] { return ::symlink(...) == 0 ? 0 : 1; });
//   SwapLoop swap(accounts.Member(), tree + "/Exch/x", tree + "/Exch/y");
//
// Not thread-safe; one object per test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace kalvento::security_test {

class AccountsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the account's own (primary) group: the test group
};

class GroupMembers {
 public:
  GroupMembers();
  ~GroupMembers();
  GroupMembers(const GroupMembers&) = delete;
  GroupMembers& operator=(const GroupMembers&) = delete;

  const std::string& GroupName() const { return group_; }
  gid_t Group() const { return gid_; }
  const Account& Member() const { return member_; }    // the one who plants links
  const Account& Service() const { return service_; }  // the link's account
  const Account& Operator() const { return operator_; }

  // Runs `body` in a child process as `account` (uid, the test group, no
  // other groups) with umask `umask`; the exit status is body's result, 125
  // when it threw, 126 when the account could not be taken. `first`, when
  // given, runs here with the child's pid before the child goes on (to
  // plant links at names made of the writer's pid).
  static int RunAs(const Account& account, const std::function<int()>& body, mode_t umask = 002,
                   const std::function<void(pid_t)>& first = {});

 private:
  std::string group_;
  gid_t gid_ = 0;
  Account member_;
  Account service_;
  Account operator_;
};

// A member's process that exchanges two names (renameat2 RENAME_EXCHANGE) as
// fast as it can, for at most `rounds` exchanges, until the object goes.
// The race the swaps open is the point: a writer that looks at a path and
// then acts on it by path acts on whichever of the two stands there.
class SwapLoop {
 public:
  SwapLoop(const Account& account, std::string first, std::string second, long rounds = 20'000'000);
  ~SwapLoop();
  SwapLoop(const SwapLoop&) = delete;
  SwapLoop& operator=(const SwapLoop&) = delete;

 private:
  pid_t child_ = -1;
};

// Mode, owner, group, size and content digest of `path` (links not
// followed), so that two looks are equal exactly when nothing changed.
std::string Fingerprint(const std::string& path);

// A fresh folder under /tmp that the test accounts may enter (mode 0755),
// removed with everything below it.
class OpenFolder {
 public:
  OpenFolder();
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kalvento::security_test
