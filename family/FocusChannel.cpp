/*
 * Carries a "come to the front" request over a local socket. The listening side turns each
 * connection into one FrontRequested() signal and hangs up; Signal() is the calling side, which
 * blocks while it retries. Both derive the path from the same name through SocketPath().
 */
#include "FocusChannel.h"

#include <QLocalSocket>
#include <QThread>

#include "NamedMutex.h"

namespace kalvento {
namespace {

constexpr std::chrono::milliseconds kRetryPause{100};
constexpr char kFront[] = "front";

}  // namespace

FocusChannel::FocusChannel(const std::string& name, QObject* parent) : QObject(parent) {
  const QString path = QString::fromStdString(SocketPath(name));
  // A socket file left by a crash would make listen() fail. This also removes a live instance's
  // file, so the named lock must be held first.
  QLocalServer::removeServer(path);
  if (!server_.listen(path)) return;
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    // One newConnection may stand for several waiting callers, so the queue is drained.
    while (QLocalSocket* caller = server_.nextPendingConnection()) {
      // Connected before the hang-up below, which may emit disconnected at once.
      connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
      // The bytes are never read: the connection itself is the request.
      caller->disconnectFromServer();
      emit FrontRequested();
    }
  });
}

FocusChannel::~FocusChannel() { server_.close(); }

std::string FocusChannel::ErrorText() const {
  return server_.isListening() ? std::string() : server_.errorString().toStdString();
}

std::string FocusChannel::SocketPath(const std::string& name) { return NamedMutex::LockDir() + "/" + name; }

bool FocusChannel::Signal(const std::string& name, std::chrono::milliseconds wait) {
  const QString path = QString::fromStdString(SocketPath(name));
  // waited counts the pauses only, not the time spent connecting, so the call can outlast wait.
  // With 2000 ms it makes up to 21 attempts, at waited 0, 100, ... 2000; with 0 it still makes
  // one.
  for (auto waited = std::chrono::milliseconds::zero();; waited += kRetryPause) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(static_cast<int>(kRetryPause.count()))) {
      socket.write(kFront);
      const bool written = socket.waitForBytesWritten(static_cast<int>(wait.count()));
      socket.disconnectFromServer();
      return written;
    }
    if (waited >= wait) return false;
    // Nobody listens yet: the first start may be between its lock and its socket.
    QThread::msleep(static_cast<unsigned long>(kRetryPause.count()));
  }
}

}  // namespace kalvento
