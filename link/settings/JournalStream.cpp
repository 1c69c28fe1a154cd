/*
 * Matches descriptor 2 against JOURNAL_STREAM once per process and lets that kept answer decide
 * whether message lines get a priority prefix.
 */
#include "JournalStream.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace kalvento {
namespace {

bool Lookup() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr || *stream == '\0') return false;
  struct stat error {};
  if (::fstat(2, &error) != 0) return false;
  // Device 8 and inode 1234 must read "8:1234"; an inherited variable fails once descriptor 2 is
  // redirected.
  return std::string(stream) == std::to_string(error.st_dev) + ":" + std::to_string(error.st_ino);
}

}  // namespace

bool JournalStream::StandardErrorIsJournal() {
  static const bool journal = Lookup();
  return journal;
}

std::string JournalStream::Prefix(int priority) {
  return StandardErrorIsJournal() ? "<" + std::to_string(priority) + ">" : std::string();
}

}  // namespace kalvento
