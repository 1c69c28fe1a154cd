/*
 * Takes a named lock, then listens on a local socket and turns each connection into one callback.
 * The bytes a caller writes are not read; connecting is the whole request. When the lock is not
 * obtained the constructor returns early, leaving an object that exists but does not listen.
 */
#include "FocusListener.h"

#include <QLocalSocket>

namespace kalvento {

FocusListener::FocusListener(const std::string& name, std::function<void()> onFront, QObject* parent)
    : QObject(parent), onFront_(std::move(onFront)) {
  try {
    owner_.emplace(name);
  } catch (const NamedMutexError&) {
    return;
  }
  if (!owner_->Owned()) return;
  const QString path = QString::fromStdString(SocketPath(name));
  // A socket file left behind by a program that died; the lock says it is ours.
  QLocalServer::removeServer(path);
  if (!server_.listen(path)) return;
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* caller = server_.nextPendingConnection()) {
      connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
      caller->disconnectFromServer();
      if (onFront_) onFront_();
    }
  });
}

FocusListener::~FocusListener() {
  // Stop listening before giving up the lock, so the name is no longer served here once another
  // program can take it.
  server_.close();
  owner_.reset();
}

std::string FocusListener::SocketPath(const std::string& name) { return NamedMutex::LockDir() + "/" + name; }

bool FocusListener::SignalRunningInstance(const std::string& name) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(SocketPath(name)));
  if (!socket.waitForConnected(1000)) return false;
  socket.write("front");
  const bool written = socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return written;
}

}  // namespace kalvento
