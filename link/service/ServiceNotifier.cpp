/*
 * Sends state messages to systemd and limits how often signs of life go out. The constructor
 * derives the interval from the watchdog's time; Ready() and Alive() share `ready_` and
 * `lastAlive_`, which decide what a later Alive() sends.
 */
#include "ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace kalvento {

ServiceNotifier::ServiceNotifier() {
  std::uint64_t usec = 0;
  // Keeps WATCHDOG_USEC in the environment: nothing the link starts reads it.
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    watchdog_ = std::chrono::microseconds(usec);
    // A watchdog of 30 s gives 7500 ms; below 400 ms the floor of 100 ms applies.
    aliveInterval_ =
        std::max(std::chrono::milliseconds(100), std::chrono::duration_cast<std::chrono::milliseconds>(watchdog_ / 4));
  }
}

void ServiceNotifier::Send(const std::string& state) const {
  // Without NOTIFY_SOCKET it returns 0 and sends nothing; a failure to send
  // must not stop the link.
  (void)sd_notify(0, state.c_str());
}

void ServiceNotifier::Ready() {
  if (ready_) return;
  ready_ = true;
  Send("READY=1");
  lastAlive_ = std::chrono::steady_clock::now();
  if (WatchdogEnabled()) Send("WATCHDOG=1");
}

void ServiceNotifier::Alive() {
  const auto now = std::chrono::steady_clock::now();
  // A default `lastAlive_` means nothing was sent yet, so the first call passes whatever the clock
  // says.
  if (lastAlive_ != std::chrono::steady_clock::time_point{} && now - lastAlive_ < aliveInterval_) return;
  lastAlive_ = now;
  if (!ready_) {
    const auto extension = std::max<std::chrono::microseconds>(kStartExtension, watchdog_);
    Send("EXTEND_TIMEOUT_USEC=" + std::to_string(extension.count()));
  }
  if (WatchdogEnabled()) Send("WATCHDOG=1");
}

void ServiceNotifier::Status(const std::string& line) {
  // An unchanged line is not sent again; the comparison uses the text before its line breaks are
  // replaced.
  if (line == status_) return;
  status_ = line;
  std::string oneLine = line;
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  Send("STATUS=" + oneLine);
}

void ServiceNotifier::Stopping() { Send("STOPPING=1"); }

}  // namespace kalvento
