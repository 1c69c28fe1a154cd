#include "PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kalvento::sim {
namespace {

// A control line longer than this is not a request but a runaway client.
constexpr std::size_t kMaxControlLine = 64 * 1024;
// The timer slack of the serving thread: well under a byte time (521 us).
constexpr unsigned long kTimerSlackNs = 1000;
// Paced, the loop stays awake (polls without waiting) for the last stretch
// before the byte that ends a reply: a sleeping loop's wake-up comes tens of
// microseconds late, and the host, which waits for that byte, would wait
// the simulator's own scheduling error on top of the line's time. (Staying
// awake in the host's turn as well, for the next request's arrival, was
// tried: on a shared machine it cost more than it saved.)
constexpr std::chrono::microseconds kAwakeBeforeReplyEnd{200};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Points `linkPath` at `target`, replacing whatever link was there, through a
// temporary link and a rename so the path never dangles half-made.
void ReplaceSymlink(const std::string& target, const std::string& linkPath) {
  const std::string temporary = linkPath + ".new";
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) throw PtyError(Errno("cannot create link " + temporary));
  if (::rename(temporary.c_str(), linkPath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw PtyError(Errno("cannot create link " + linkPath));
  }
}

}  // namespace

PtyServer::PtyServer(Simulator& simulator, std::string linkPath, std::string controlPath)
    : simulator_(simulator), linkPath_(std::move(linkPath)), controlPath_(std::move(controlPath)) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw PtyError(Errno("cannot open a pseudo-terminal"));
  master_ = master;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw PtyError(Errno("cannot unlock the pseudo-terminal"));
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw PtyError(Errno("cannot name the pseudo-terminal"));
  slaveName_ = name;

  // Holding the slave open keeps the master from reporting a hang-up (EIO)
  // between hosts; raw mode so no byte is echoed, translated or swallowed.
  slaveKeeper_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeeper_ < 0) throw PtyError(Errno("cannot open " + slaveName_));
  termios tio{};
  if (::tcgetattr(slaveKeeper_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    ::tcsetattr(slaveKeeper_, TCSANOW, &tio);
  }
  SetNonBlocking(master_);
  // A host opens the line for itself alone (TIOCEXCL, as a COM port is), and
  // the flag outlives its close while we hold the terminal; watching the
  // slave's closes lets us lift it for the next host.
  closes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (closes_ < 0 || ::inotify_add_watch(closes_, slaveName_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
    throw PtyError(Errno("cannot watch " + slaveName_));
  ReplaceSymlink(slaveName_, linkPath_);

  if (!controlPath_.empty()) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (controlPath_.size() >= sizeof address.sun_path) throw PtyError("control socket path too long: " + controlPath_);
    std::memcpy(address.sun_path, controlPath_.c_str(), controlPath_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) throw PtyError(Errno("cannot create the control socket"));
    ::unlink(controlPath_.c_str());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      throw PtyError(Errno("cannot listen on " + controlPath_));
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  signals_ = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals_ < 0) throw PtyError(Errno("cannot watch signals"));
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_ < 0) throw PtyError(Errno("cannot create the stop event"));
}

PtyServer::~PtyServer() {
  for (Client& client : clients_) ::close(client.fd);
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(controlPath_.c_str());
  }
  if (signals_ >= 0) ::close(signals_);
  if (closes_ >= 0) ::close(closes_);
  if (stop_ >= 0) ::close(stop_);
  // Remove the link only while it still points at our terminal; another
  // simulator may have taken the path over.
  char target[256];
  const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slaveName_) ::unlink(linkPath_.c_str());
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  if (master_ >= 0) ::close(master_);
}

void PtyServer::RequestStop() {
  const std::uint64_t one = 1;
  // Fails only when the event's counter would overflow, which a few stop
  // requests never reach; a pending stop is seen either way.
  [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
}

void PtyServer::Run() {
  // Paced, the loop wakes for every byte it sends at its time on the line;
  // the kernel's usual 50 us of timer slack would make each of them late.
  (void)::prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({master_, static_cast<short>(POLLIN | (pendingWrite_.empty() ? 0 : POLLOUT)), 0});
    fds.push_back({signals_, POLLIN, 0});
    fds.push_back({closes_, POLLIN, 0});
    fds.push_back({stop_, POLLIN, 0});
    if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
    const std::size_t firstClient = fds.size();
    for (const Client& client : clients_)
      fds.push_back({client.fd, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)), 0});

    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    const PrinterLink& link = simulator_.Link();
    if (const auto due = link.NextOutputAt(); due && pendingWrite_.empty()) {
      auto wait = std::max(Instant::duration::zero(), *due - std::chrono::steady_clock::now());
      if (link.Timing().pace && link.NextOutputEndsReply()) {
        wait = wait > kAwakeBeforeReplyEnd ? wait - kAwakeBeforeReplyEnd : Instant::duration::zero();
      }
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      timeout.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
      timeoutPtr = &timeout;
    }
    if (::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0) {
      if (errno == EINTR) continue;
      throw PtyError(Errno("poll"));
    }

    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signals_, &info, sizeof info) > 0) return;
    }
    if (fds[3].revents & POLLIN) return;
    if (fds[2].revents & POLLIN) {
      char events[4096];
      while (::read(closes_, events, sizeof events) > 0) {
      }
      (void)::ioctl(slaveKeeper_, TIOCNXCL);
      // Whatever was still on its way to the host that left is not for the next one.
      simulator_.Link().HostLeft();
      pendingWrite_.clear();
      ::tcflush(slaveKeeper_, TCIFLUSH);
    }
    if (fds[0].revents & POLLIN) ReadHost();
    WriteDue();
    if (listener_ >= 0 && (fds[4].revents & POLLIN)) AcceptClient();

    // Walk the clients polled this round; new ones wait for the next round.
    std::vector<Client> alive;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      Client& client = clients_[i];
      const short revents = i + firstClient < fds.size() ? fds[i + firstClient].revents : 0;
      bool keep = true;
      if (revents & (POLLIN | POLLHUP | POLLERR)) keep = ServeClient(client);
      if (keep && !client.output.empty()) FlushClient(client);
      if (keep) alive.push_back(std::move(client));
      else ::close(client.fd);
    }
    clients_ = std::move(alive);
    if (afterRound_) afterRound_();
  }
}

void PtyServer::ReadHost() {
  std::uint8_t buffer[512];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      simulator_.Link().Receive(buffer, static_cast<std::size_t>(n), std::chrono::steady_clock::now());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)) return;
    if (n == 0) return;
    throw PtyError(Errno("cannot read the pseudo-terminal"));
  }
}

void PtyServer::WriteDue() {
  if (pendingWrite_.empty()) pendingWrite_ = simulator_.Link().TakeOutput(std::chrono::steady_clock::now());
  while (!pendingWrite_.empty()) {
    const ssize_t n = ::write(master_, pendingWrite_.data(), pendingWrite_.size());
    if (n > 0) {
      pendingWrite_.erase(pendingWrite_.begin(), pendingWrite_.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The host is not reading: the terminal's buffer is full. Try again when
    // poll says it drained.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    throw PtyError(Errno("cannot write the pseudo-terminal"));
  }
}

void PtyServer::AcceptClient() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    clients_.push_back({fd, {}, {}});
  }
}

bool PtyServer::ServeClient(Client& client) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
    if (n > 0) {
      client.input.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of input: answer what came whole, then let the client go.
    for (std::size_t end; (end = client.input.find('\n')) != std::string::npos;) {
      client.output += simulator_.ControlLine(client.input.substr(0, end)) + "\n";
      client.input.erase(0, end + 1);
    }
    FlushClient(client);
    return false;
  }
  for (std::size_t end; (end = client.input.find('\n')) != std::string::npos;) {
    std::string line = client.input.substr(0, end);
    client.input.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    client.output += simulator_.ControlLine(line) + "\n";
  }
  if (client.input.size() > kMaxControlLine) return false;
  return true;
}

void PtyServer::FlushClient(Client& client) {
  while (!client.output.empty()) {
    const ssize_t n = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (n > 0) {
      client.output.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // would block or the client is gone; poll tells which
  }
}

}  // namespace kalvento::sim
