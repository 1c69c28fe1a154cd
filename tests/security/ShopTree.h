// ShopTree: an installation tree shared by a test group as the installer
// leaves it (Appl, DataBase, Exch/Lnk/To_FP and From_FP, Logs group-writable
// with the setgid bit; Other root's), its machine settings file, and what a
// member of the group must never reach: the operator's own files and a file
// of root's.
//
//   GroupMembers accounts;
//   ShopTree shop(accounts);
//   shop.Plant("Appl/LINK.INI", shop.OperatorFile(".bashrc"));   // as the member
//   ... run the writer ...
//   shop.ExpectVictimsUntouched();
#pragma once

#include <map>
#include <string>

#include "GroupMembers.h"
#include "MachineSettings.h"

namespace kalvento::security_test {

class ShopTree {
 public:
  explicit ShopTree(const GroupMembers& accounts);

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  const std::string& Conf() const { return conf_; }
  MachineSettings Machine() const { return MachineSettings(conf_); }

  // The operator's own files (a home folder of theirs) and root's.
  std::string OperatorFile(const std::string& name) const { return folder_ / ("home/" + name); }
  std::string RootFile() const { return folder_ / "root-only/secret"; }

  // As the member: a symbolic link `relative` (below the root) to `target`.
  void Plant(const std::string& relative, const std::string& target) const;
  // As the member: a FIFO under `relative`.
  void PlantFifo(const std::string& relative) const;

  // The operator's files and root's as they were when the tree was made.
  void ExpectVictimsUntouched() const;

 private:
  const GroupMembers& accounts_;
  OpenFolder folder_;
  std::string root_;
  std::string conf_;
  std::map<std::string, std::string> victims_;
};

}  // namespace kalvento::security_test
