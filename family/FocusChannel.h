// FocusChannel: how a second start of a family program asks the running one
// to come to the front (the Windows programs broadcast a registered window
// message for this).
//
// The running instance, which holds the program's named lock, listens on a
// local socket named after the message in the lock folder
// (NamedMutex::LockDir() + "/" + name); a second start connects, says
// "front" and ends. Only the lock's holder may listen: it removes the socket
// file a crashed predecessor left behind.
//
//   FocusChannel focus("PokretaloFocus");          // running instance
//   connect(&focus, &FocusChannel::FrontRequested, window, ...);
//   FocusChannel::Signal("PokretaloFocus");        // second start
//
// GUI thread (or the thread of the event loop); needs a QCoreApplication.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <string>

namespace kalvento {

class FocusChannel final : public QObject {
  Q_OBJECT

 public:
  // Starts listening; IsListening() says whether it could (a program that
  // cannot listen still works, it just cannot be called to the front).
  explicit FocusChannel(const std::string& name, QObject* parent = nullptr);
  ~FocusChannel() override;

  bool IsListening() const { return server_.isListening(); }
  // Why listening failed; empty while listening.
  std::string ErrorText() const;

  // The socket's path for a message name.
  static std::string SocketPath(const std::string& name);
  // Tells the running instance to come to the front; false when none
  // listened within `wait` (it may be just starting, so the call tries again
  // until then).
  static bool Signal(const std::string& name, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

 signals:
  // A second start asked for the front.
  void FrontRequested();

 private:
  QLocalServer server_;
};

}  // namespace kalvento
