#include "TtySerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kalvento {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The line's time-outs, fixed by the printer's protocol.
constexpr milliseconds kReadInterval{100};    // between two bytes of one read
constexpr milliseconds kReadPerByte{100};     // total per read: per byte asked ...
constexpr milliseconds kReadConstant{100};    // ... plus this
constexpr milliseconds kWritePerByte{100};    // total per write: per byte ...
constexpr milliseconds kWriteConstant{1000};  // ... plus this
// How often a write looks whether the UART has sent its queue.
constexpr milliseconds kDrainPoll{1};
// One byte on the line at 19200 baud, 8N1: ten bit times.
constexpr std::chrono::microseconds kByteTime{521};

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TtySerialLine::TtySerialLine(std::string devicePath) : device_(std::move(devicePath)) {}

TtySerialLine::~TtySerialLine() = default;

void TtySerialLine::Fail(const std::string& what) const {
  const int code = errno;
  throw SerialPortError("Serijski port " + device_ + " " + what + ": " + std::strerror(code), code);
}

void TtySerialLine::Open() {
  if (IsOpen()) return;
  // Non-blocking, so neither a missing carrier nor a held line can stop us;
  // every wait below is a poll() with the line's time-outs.
  UniqueFd fd(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) Fail("ne moze da se otvori");
  // Like a COM port, the line belongs to one program; a second open gets EBUSY.
  (void)::ioctl(fd.Get(), TIOCEXCL);
  // TIOCEXCL does not stop a program running as root, which would then talk
  // into the middle of another's exchange (the check tool run by sudo while
  // the link prints). The family's programs also take an advisory lock on
  // the line, which holds for everyone.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) errno = EBUSY;
    Fail("je zauzet");
  }

  termios tio{};
  if (::tcgetattr(fd.Get(), &tio) != 0) Fail("nije serijski port");
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B19200);
  ::cfsetospeed(&tio, B19200);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXANY);
  tio.c_iflag |= IXON | IXOFF;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd.Get(), TCSANOW, &tio) != 0) Fail("ne prihvata podesavanja");

  // A pseudo-terminal has no modem lines; the printer does not need them to talk.
  const int dtr = TIOCM_DTR;
  const int rts = TIOCM_RTS;
  (void)::ioctl(fd.Get(), TIOCMBIS, &dtr);
  (void)::ioctl(fd.Get(), TIOCMBIC, &rts);

  ::tcflush(fd.Get(), TCIOFLUSH);
  DropKept();
  fd_ = std::move(fd);
}

void TtySerialLine::Close() {
  fd_.Reset();
  DropKept();
}

void TtySerialLine::Purge() {
  // What was read ahead is as stale as what still waits in the device.
  DropKept();
  if (IsOpen()) ::tcflush(fd_.Get(), TCIOFLUSH);
}

std::size_t TtySerialLine::TakeKept(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min(size, keptEnd_ - keptBegin_);
  std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(keptBegin_), n, buffer);
  keptBegin_ += n;
  if (keptBegin_ == keptEnd_) DropKept();
  return n;
}

std::size_t TtySerialLine::Write(const std::uint8_t* bytes, std::size_t size) {
  if (!IsOpen()) {
    errno = EBADF;
    Fail("nije otvoren");
  }
  const auto deadline = Clock::now() + kWritePerByte * static_cast<int>(size) + kWriteConstant;
  std::size_t queued = 0;
  while (queued < size) {
    const ssize_t n = ::write(fd_.Get(), bytes + queued, size - queued);
    if (n > 0) {
      queued += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("greska pri slanju");
    // The kernel's queue is full, or the printer sent XOFF: wait for room.
    const int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd p{fd_.Get(), POLLOUT, 0};
    if (::poll(&p, 1, left) < 0 && errno != EINTR) Fail("greska pri slanju");
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      errno = EIO;
      Fail("veza je prekinuta");
    }
  }

  // The bytes count as written once they have left the port; a printer that
  // holds XOFF past the time-out gets the rest discarded, so the retry starts
  // from a clean line. (A pseudo-terminal reports an empty queue at once.)
  int pending = 0;
  while (::ioctl(fd_.Get(), TIOCOUTQ, &pending) == 0 && pending > 0 && RemainingMs(deadline) > 0) {
    std::this_thread::sleep_for(kDrainPoll);
  }
  const std::size_t sent = queued - std::min(queued, static_cast<std::size_t>(std::max(pending, 0)));
  if (sent < size) ::tcflush(fd_.Get(), TCOFLUSH);
  return sent;
}

std::size_t TtySerialLine::Read(std::uint8_t* buffer, std::size_t size) {
  if (!IsOpen()) {
    errno = EBADF;
    Fail("nije otvoren");
  }
  // Bytes already read ahead arrived before this call: they are there at
  // once, as they would be in the device's buffer.
  std::size_t got = TakeKept(buffer, size);
  if (got == size) return got;
  const auto deadline = Clock::now() + kReadPerByte * static_cast<int>(size) + kReadConstant;
  Clock::time_point lastData = got > 0 ? Clock::now() : Clock::time_point{};
  while (got < size) {
    // Before the first byte only the total time-out runs; after it, also the
    // interval between bytes.
    int wait = RemainingMs(deadline);
    if (got > 0) wait = std::min(wait, RemainingMs(lastData + kReadInterval));
    if (wait == 0) break;
    pollfd p{fd_.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("greska pri prijemu");
    }
    if (ready == 0) break;
    const bool hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    // Everything that has arrived, up to what the kept buffer holds; the
    // caller gets its part and the rest waits for the next Read().
    const ssize_t n = (p.revents & POLLIN) ? ::read(fd_.Get(), kept_.data(), kept_.size()) : 0;
    if (n > 0) {
      keptEnd_ = static_cast<std::size_t>(n);
      got += TakeKept(buffer + got, size - got);
      lastData = Clock::now();
      // The rest cannot come faster than the line carries it: waking for
      // each byte as it trickles in would cost a system call pair a byte.
      // The pause ends a byte time before the last byte is due, so that the
      // poll after it is woken by that byte's arrival: a pause to its due
      // time would add its own lateness (and that of the read it counts
      // from) to every reply. The wait between bytes still counts from the
      // last byte read, and half of it is always left for that poll.
      if (size - got > 1) {
        const auto rest = std::chrono::duration_cast<Clock::duration>(kByteTime * static_cast<int>(size - got - 1));
        const auto pause = std::min<Clock::duration>(rest, kReadInterval / 2);
        std::this_thread::sleep_until(std::min(lastData + pause, deadline));
      }
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail("veza je prekinuta");
    } else if (n == 0 && hungUp) {
      // A hung-up line reads as empty for ever; say so instead of timing out.
      errno = EIO;
      Fail("veza je prekinuta");
    }
  }
  return got;
}

}  // namespace kalvento
