// ShopFixture: the common start of a test of the shop's group — the
// throw-away accounts (GroupMembers.h) and a shop tree they share
// (ShopTree.h). A test that cannot make the accounts fails and says why.
//
//   class MyTest : public ShopFixture {
//     void SetUp() override {
//       ShopFixture::SetUp();
//       if (HasFatalFailure()) return;
//       ...  // what this test adds to the tree
//     }
//   };
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "GroupMembers.h"
#include "ShopTree.h"

namespace kalvento::security_test {

class ShopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      accounts_.emplace();
    } catch (const AccountsError& error) {
      GTEST_FAIL() << error.what();
    }
    shop_.emplace(*accounts_);
  }

  std::optional<GroupMembers> accounts_;
  std::optional<ShopTree> shop_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kalvento::security_test
