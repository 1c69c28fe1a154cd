/*
 * Turns the text values of section [Api] into checked settings. From takes the wait and the days
 * first, then the listen address, the token and the rights of the settings file, and returns at
 * the first of these that keeps the interface off. ParseListen splits the address and leaves the
 * port to ParseNumber.
 */
#include "ApiSettings.h"

#include <sys/stat.h>

#include <charconv>

namespace kalvento {
namespace {

// The whole text must be the number: "30s", " 30" and a value too large for long long all fail.
bool ParseNumber(const std::string& text, long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "PORT", "HOST:PORT" or "[V6]:PORT"; false when it is none of them.
bool ParseListen(const std::string& text, std::string& address, std::uint16_t& port) {
  std::string host = "127.0.0.1";
  std::string portText = text;
  // "[::1]:8550" gives host "::1" and port "8550"; without the brackets the last colon would not
  // tell address from port.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (host.find(':') != std::string::npos) return false;  // a bare IPv6 address needs brackets
  }
  if (host == "localhost") host = "127.0.0.1";
  long long number = 0;
  if (host.empty() || !ParseNumber(portText, number) || number < 1 || number > 65535) return false;
  address = host;
  port = static_cast<std::uint16_t>(number);
  return true;
}

}  // namespace

ApiSettings ApiSettings::From(const MachineSettings& machine) {
  ApiSettings settings;
  long long number = 0;
  // A missing, unreadable or negative wait keeps the default, and 900 is cut to 300.
  if (ParseNumber(machine.Value("Api", "Wait"), number) && number >= 0) {
    settings.wait = std::min(std::chrono::seconds(number), kMaxWait);
  }
  // Out of range is ignored here, not cut: 5000 keeps the default days.
  if (ParseNumber(machine.Value("Api", "KeepDays"), number) && number >= 1 && number <= 3650) {
    settings.keepDays = static_cast<int>(number);
  }
  const std::string listen = machine.Value("Api", "Listen");
  if (listen.empty()) return settings;
  if (!ParseListen(listen, settings.address, settings.port)) {
    settings.problem = "HTTP interfejs je iskljucen: pogresna adresa [Api] Listen=" + listen;
    return settings;
  }
  settings.token = machine.Value("Api", "Token");
  if (settings.token.empty()) {
    settings.problem = "HTTP interfejs je iskljucen: nema tokena ([Api] Token)";
    return settings;
  }
  struct stat info {};
  // Only the read right for others counts: 0644 is refused, 0640 passes.
  if (::stat(machine.Path().c_str(), &info) == 0 && (info.st_mode & S_IROTH) != 0) {
    settings.token.clear();
    settings.problem = "HTTP interfejs je iskljucen: token u " + machine.Path() +
                       " mogu da procitaju svi korisnici (potrebna prava 0640)";
    return settings;
  }
  settings.on = true;
  return settings;
}

}  // namespace kalvento
