// ServiceNotifier: tells systemd how the link is doing (sd_notify of
// Debian's libsystemd), for a unit of Type=notify with WatchdogSec=.
//
//   READY=1    once the start-up checks are done and the link takes files;
//   WATCHDOG=1 from Alive(): the work loop calls it on a timer, and so do the
//              long waits that make progress (a printer sending its busy
//              bytes while it prints, the paper prompt); a link blocked for
//              good stops calling it and systemd restarts it. Before READY=1
//              each call also extends the start's time-out, so a start-up
//              that waits for its device or prints the receipt a stop left
//              is not killed while it makes progress;
//   STATUS=    the link's state in one line (`systemctl status brovinta`);
//   STOPPING=1 when the link ends.
//
// Outside systemd (no NOTIFY_SOCKET) every call does nothing, so the link runs
// the same from a terminal or a desktop session. Alive() sends at most once
// per AliveInterval(), however often it is called. Never throws. Main thread
// only (Alive() is also safe from the thread that runs the printer commands,
// which is the main thread).
#pragma once

#include <chrono>
#include <string>

namespace kalvento {

class ServiceNotifier {
 public:
  // Start-up time-out granted per sign of life before READY=1.
  static constexpr std::chrono::seconds kStartExtension{90};

  ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  void Ready();
  void Alive();
  void Status(const std::string& line);
  void Stopping();

  // A quarter of the watchdog's time (systemd asks for half at most); 5 s
  // without a watchdog.
  std::chrono::milliseconds AliveInterval() const { return aliveInterval_; }
  bool WatchdogEnabled() const { return watchdog_.count() > 0; }

 private:
  void Send(const std::string& state) const;

  std::chrono::microseconds watchdog_{0};
  std::chrono::milliseconds aliveInterval_{5000};
  bool ready_ = false;
  std::string status_;
  std::chrono::steady_clock::time_point lastAlive_{};
};

}  // namespace kalvento
