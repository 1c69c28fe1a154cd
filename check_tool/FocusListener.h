// FocusListener: how a running program hears "come to the front" from a
// later start of itself.
//
// The Windows programs broadcast a registered window message for this
// ("DravOnlyOne"). Here the running instance listens on a local socket of
// that name in the lock folder (NamedMutex::LockDir()), and a later start
// connects to it (SignalRunningInstance). Every connection counts as one
// request; `onFront` runs on the GUI thread.
//
// Only one program can own the socket's name. The listener takes the named
// lock of the same name first: whoever holds it may replace a socket file
// left by a program that died, and a second listener (a second reduced
// build, which makes no single-instance check) simply does not listen.
// Failing to listen is not an error; the program works on without it. The
// listening itself is the family's FocusChannel.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FocusChannel.h"
#include "NamedMutex.h"

namespace kalvento {

class FocusListener final : public QObject {
  Q_OBJECT

 public:
  FocusListener(const std::string& name, std::function<void()> onFront, QObject* parent = nullptr);
  ~FocusListener() override;

  bool Listening() const { return channel_ != nullptr && channel_->IsListening(); }

  // The socket's path: the lock folder + "/" + name.
  static std::string SocketPath(const std::string& name);
  // Asks the program listening under `name` to come to the front; false when
  // none listens.
  static bool SignalRunningInstance(const std::string& name);

 private:
  std::optional<NamedMutex> owner_;
  std::unique_ptr<FocusChannel> channel_;
  const std::function<void()> onFront_;
};

}  // namespace kalvento
