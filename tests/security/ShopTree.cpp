/*
 * Builds a throw-away installation on disk with the owners and modes the tests depend on, then
 * records fingerprints of three files that group members must not reach. Tests plant links or
 * FIFOs as the member, run a writer, and compare those fingerprints again.
 */
#include "ShopTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kalvento::security_test {
namespace {

namespace fs = std::filesystem;

// Throws instead of using a gtest assertion because the constructor calls it: ASSERT_ macros
// return, which a constructor does not allow.
void Write(const std::string& path, const std::string& text, uid_t owner, gid_t group, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("cannot give " + path + " its owner and mode");
  }
}

}  // namespace

ShopTree::ShopTree(const GroupMembers& accounts)
    : accounts_(accounts), root_(folder_ / "kalvento"), conf_(folder_ / "etc/kalvento.conf") {
  fs::create_directories(folder_ / "etc");
  Write(conf_, "[Kalvento]\nLocal_Install_Dir=" + root_ + "\n", 0, accounts.Group(), 0640);
  // Parents come before children because create_directories sets no group or setgid bit; each
  // listed level gets its own.
  for (const char* folder : {"Appl", "DataBase", "Exch", "Exch/Lnk", "Exch/Lnk/To_FP", "Exch/Lnk/From_FP", "Logs"}) {
    const std::string path = Path(folder);
    fs::create_directories(path);
    ::chown(path.c_str(), 0, accounts.Group());
    ::chmod(path.c_str(), 02770);
  }
  fs::create_directories(Path("Other/DB_Clear"));
  ::chown(root_.c_str(), 0, accounts.Group());
  ::chmod(root_.c_str(), 0750);

  const Account& person = accounts.Operator();
  fs::create_directories(folder_ / "home");
  ::chown((folder_ / "home").c_str(), person.uid, person.gid);
  ::chmod((folder_ / "home").c_str(), 0700);
  // Mode 0711 lets others pass through by name, so the file's own 0600 is what refuses them.
  fs::create_directories(folder_ / "root-only");
  ::chmod((folder_ / "root-only").c_str(), 0711);
  Write(OperatorFile(".bashrc"), "# the operator's shell\n", person.uid, person.gid, 0600);
  Write(OperatorFile(".profile"), "# the operator's log-in\n", person.uid, person.gid, 0600);
  Write(RootFile(), "root only\n", 0, 0, 0600);
  // Taken last, once content, owner and mode are final.
  for (const std::string& path : {OperatorFile(".bashrc"), OperatorFile(".profile"), RootFile()}) {
    victims_[path] = Fingerprint(path);
  }
}

// symlink never replaces an existing name, so planting over one is a fatal failure; that ends this
// function, not the calling test.
void ShopTree::Plant(const std::string& relative, const std::string& target) const {
  const std::string path = Path(relative);
  ASSERT_EQ(
      GroupMembers::RunAs(accounts_.Member(), [&] { return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : 1; }), 0)
      << "the member could not plant " << path;
}

void ShopTree::PlantFifo(const std::string& relative) const {
  const std::string path = Path(relative);
  ASSERT_EQ(GroupMembers::RunAs(accounts_.Member(), [&] { return ::mkfifo(path.c_str(), 0660) == 0 ? 0 : 1; }), 0)
      << "the member could not plant " << path;
}

void ShopTree::ExpectVictimsUntouched() const {
  for (const auto& [path, before] : victims_) EXPECT_EQ(Fingerprint(path), before) << path;
}

}  // namespace kalvento::security_test
