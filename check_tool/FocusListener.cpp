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
  // The lock says the socket is ours: the channel may replace a file left
  // behind by a program that died.
  channel_ = std::make_unique<FocusChannel>(name);
  connect(channel_.get(), &FocusChannel::FrontRequested, this, [this] {
    if (onFront_) onFront_();
  });
}

FocusListener::~FocusListener() {
  channel_.reset();
  owner_.reset();
}

std::string FocusListener::SocketPath(const std::string& name) { return FocusChannel::SocketPath(name); }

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
