// The main() of every test program: sets the program's environment (listed
// in its build file) before GoogleTest runs, then runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalvento::test {
extern const char* const kTestEnvironment[];
}

// Present when the program is built with AddressSanitizer / LeakSanitizer.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// LeakSanitizer's scan of the dynamic thread-local storage of the Firebird
// engine (loaded as a plug-in) crashes the scanner, so thread-local storage is
// not scanned; what that makes look lost, and what third-party libraries keep
// for the life of the process, is listed below. The project's own code is
// checked in full.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\n"
         "leak:libEngine12.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:_dl_map_object_deps\n"
         // The dynamic loader's own allocations: on a machine with glibc
         // 2.36-9+deb12u15 the fast unwinder was seen to stop inside ld.so,
         // so the frames naming the library that asked (above) are missing.
         "leak:ld-linux-x86-64.so.2\n"
         "leak:__gconv_lookup_cache\n"
         "leak:testing::internal::ThreadLocal\n";
}

int main(int argc, char** argv) {
  for (const char* const* entry = kalvento::test::kTestEnvironment; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) ::setenv(text.substr(0, equals).c_str(), text.c_str() + equals + 1, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // The Firebird client library shuts its helper threads down in its own
  // exit handlers, and LeakSanitizer's exit-time check can meet them half
  // gone and crash. So the leak check runs here, while every thread is
  // still whole, and the program then ends without the exit handlers.
  if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) result = 1;
  std::fflush(nullptr);
  std::_Exit(result);
}
