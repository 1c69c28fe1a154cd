// WriteAll: one buffer written whole to a file descriptor.
//
//   if (!WriteAll(fd, line)) report(errno);
//
// Retries after a signal and after a partial write, so a line appended to a
// log lands in one piece as far as the kernel allows.
#pragma once

#include <string_view>

namespace kalvento {

// True once every byte is written; false (errno set) on the first failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kalvento
