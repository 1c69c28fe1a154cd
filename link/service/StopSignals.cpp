/*
 * Carries a signal into the event loop by way of a pipe. The handler sets a flag and writes a
 * byte; the notifier then drains the pipe and emits Stop(). The flag is not cleared again, so
 * Received() stays true after the object goes.
 */
#include "StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace kalvento {
namespace {

// The signal handler can reach nothing but these: they stand for the one
// StopSignals object of the process.
std::atomic<bool> g_received{false};
std::atomic<int> g_writeFd{-1};

extern "C" void NoteStopSignal(int) {
  // The interrupted code may be about to read errno, which write() can change.
  const int savedErrno = errno;
  g_received.store(true);
  const int fd = g_writeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (g_writeFd.load() >= 0) throw std::logic_error("StopSignals: one object per process");
  int fds[2];
  // Non-blocking at both ends: the handler cannot hang on a full pipe, and Drain() ends when
  // read() finds it empty.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("StopSignals: no pipe");
  readFd_ = fds[0];
  g_writeFd.store(fds[1]);
  notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    Drain();
    emit Stop();
  });
  SetHandler(NoteStopSignal);
}

StopSignals::~StopSignals() {
  // The default actions return before the pipe is closed, so later signals do not look for it.
  SetHandler(SIG_DFL);
  const int writeFd = g_writeFd.exchange(-1);
  delete notifier_;
  ::close(readFd_);
  ::close(writeFd);
}

bool StopSignals::Received() { return g_received.load(); }

void StopSignals::Drain() {
  char buffer[64];
  while (::read(readFd_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace kalvento
