/*
 * Loops over write() until the buffer is used up, advancing by what the kernel accepted; an empty
 * buffer succeeds without a call.
 */
#include "WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace kalvento {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;  // no progress: give up rather than spin
      return false;
    }
    // If 60 of 100 bytes went out, the next round offers the last 40.
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace kalvento
