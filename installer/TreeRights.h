// TreeRights: the group that owns an installation and the modes of its tree.
//
// The programs of the family run as different users (the link as a service
// user, the point-of-sale programs as the cashier) and share the tree through
// one group. The folders the programs write into (kWritableFolders) get group
// read/write with the setgid bit, so that every file made in them belongs to
// the group as well, and nothing in them is readable, writable or listable by
// others; everything else (the programs in Run, the clean copies in Other) is
// group-readable only, so a member of the group cannot replace a program that
// the service runs. Nothing is ever left writable by others.
#pragma once

#include <sys/types.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvento {

inline constexpr std::array<const char*, 4> kWritableFolders = {"Appl", "DataBase", "Exch", "Logs"};

class GroupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The id of group `name`, created as a system group (groupadd --system) when
// missing. Throws GroupError with the reason when it does not exist and
// cannot be made (not root, a name groupadd would refuse, groupadd failed).
gid_t EnsureGroup(const std::string& name);

// True for a name that groupadd accepts: a lower-case letter or "_", then
// lower-case letters, digits, "_" and "-", at most 32 characters.
bool ValidGroupName(const std::string& name);

// Gives every folder and file below `root` (and `root` itself) the group
// `gid` and the modes described above. The walk goes by descriptors (each
// entry opened without following links, changed through what was opened),
// so a member of the group who swaps a folder or a file for a symbolic link
// while it runs changes nothing outside the tree: links, FIFOs and sockets
// are left alone, and so is a file with a second name (a hard link), which
// is reported. Only what differs is changed, so a second run touches nothing.
// Returns one "path: reason" per entry that could not be changed.
std::vector<std::string> ApplyTreeRights(const std::string& root, gid_t gid);

// The mode an entry of the tree should have, from its current mode. `writable`
// says whether it lies in one of kWritableFolders.
mode_t TreeMode(mode_t current, bool isFolder, bool writable);

}  // namespace kalvento
