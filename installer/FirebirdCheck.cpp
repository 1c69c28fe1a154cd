#include "FirebirdCheck.h"

#include <dlfcn.h>

namespace kalvento {
namespace {

constexpr char kClientLibrary[] = "libfbclient.so.2";

}  // namespace

std::string FirebirdLoadFailure() {
  void* client = ::dlopen(kClientLibrary, RTLD_NOW | RTLD_LOCAL);
  if (client == nullptr) {
    const char* reason = ::dlerror();
    return std::string("Firebird klijent ") + kClientLibrary + ": " + (reason != nullptr ? reason : "ne ucitava se");
  }
  // Left loaded: unloading the client runs its shutdown for nothing.
  return {};
}

}  // namespace kalvento
