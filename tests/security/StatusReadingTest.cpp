// Brovinta --status is run by root, and reads a file of the group's logs
// folder: a member who links that file to one of root's, or writes names
// with control characters into it, must neither see root's file printed
// nor drive root's terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "ShopFixture.h"
#include "StatusCommand.h"
#include "StatusFile.h"
#include "StatusJson.h"

namespace kalvento::security_test {
namespace {

bool HasControlCharacters(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return true;
  }
  return false;
}

class StatusReadingTest : public ShopFixture {
 protected:
  std::string Status(bool json) const {
    std::ostringstream out;
    StatusCommand(shop_->Machine(), "StatusReadingTest-" + std::to_string(::getpid())).Run(json, out);
    return out.str();
  }
};

TEST_F(StatusReadingTest, AStatusFileLinkedToRootsFileIsNotRead) {
  shop_->Plant("Logs/" + std::string(StatusFile::kFileName), shop_->RootFile());
  for (const bool json : {true, false}) {
    EXPECT_EQ(Status(json).find("root only"), std::string::npos) << (json ? "--json" : "in words");
  }
}

TEST_F(StatusReadingTest, ControlCharactersInTheStatusAreShownEscaped) {
  StatusSnapshot forged;
  forged.state = std::string("working on ABC_\x1b]0;owned\x07.csv");
  forged.file = "ABC_\x1b[2J.csv";
  forged.lastError = {
      "Red 1 : \x1b[31mcrveno \xc2\x9b"
      "2J",
      "2024-05-06 07:08:09"};
  forged.lastReceipt.file = "ABC_\x7f.csv";
  const std::string path = shop_->Path("Logs/" + std::string(StatusFile::kFileName));
  const std::string json = StatusToJson(forged);
  // The same with raw control characters: no JSON, but --json shows the file.
  std::string raw = json;
  for (const auto& [escape, byte] : {std::pair<std::string, char>{"\\u001b", '\x1b'}, {"\\u0007", '\x07'}}) {
    for (auto at = raw.find(escape); at != std::string::npos; at = raw.find(escape))
      raw.replace(at, escape.size(), 1, byte);
  }
  ASSERT_TRUE(HasControlCharacters(raw));
  const auto forge = [&](const std::string& text) {
    ASSERT_EQ(GroupMembers::RunAs(accounts_->Member(), [&] { return (std::ofstream(path) << text) ? 0 : 1; }), 0);
  };

  // Valid JSON, whose escapes the reader turns into the characters.
  forge(json);
  const std::string words = Status(false);
  EXPECT_FALSE(HasControlCharacters(words)) << words;
  EXPECT_NE(words.find("working on ABC_\\x1B]0;owned\\x07.csv"), std::string::npos) << words;
  EXPECT_NE(words.find("crveno \\x9B2J"), std::string::npos) << words;
  forge(raw);
  const std::string asJson = Status(true);
  EXPECT_FALSE(HasControlCharacters(asJson)) << asJson;
  EXPECT_NE(asJson.find("\\u001B"), std::string::npos) << asJson;
}

}  // namespace
}  // namespace kalvento::security_test
