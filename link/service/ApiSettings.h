// ApiSettings: the machine settings of the link's local HTTP interface
// (section [Api]), read once when the link starts listening.
//
//   [Api]
//   Listen=127.0.0.1:8550   ; or only "8550" (loopback); another address only when named
//   Token=...               ; the bearer token; none: no interface
//   Wait=30                 ; seconds a request waits for its answer unless the caller says
//   KeepDays=30             ; days the link remembers a request it answered
//
// The interface is off unless Listen and Token are both set, and the token
// is not taken from a settings file that every user of the machine may read
// (the installer makes it 0640): `problem` then says why it stays off.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "MachineSettings.h"

namespace kalvento {

struct ApiSettings {
  static constexpr std::chrono::seconds kDefaultWait{30};
  // The longest a caller may keep a connection waiting (?wait=).
  static constexpr std::chrono::seconds kMaxWait{300};
  static constexpr int kDefaultKeepDays = 30;

  bool on = false;
  std::string address;  // an IP address: "127.0.0.1", "::1", "0.0.0.0", ...
  std::uint16_t port = 0;
  std::string token;
  std::chrono::seconds wait = kDefaultWait;
  int keepDays = kDefaultKeepDays;
  // Why the interface stays off although Listen is set; empty otherwise.
  std::string problem;

  static ApiSettings From(const MachineSettings& machine);
};

}  // namespace kalvento
