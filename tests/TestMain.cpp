// The main() of every test program: sets the program's environment (listed
// in its build file) before GoogleTest runs, then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kalvento::test {
extern const char* const kTestEnvironment[];
}

int main(int argc, char** argv) {
  for (const char* const* entry = kalvento::test::kTestEnvironment; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) ::setenv(text.substr(0, equals).c_str(), text.c_str() + equals + 1, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
