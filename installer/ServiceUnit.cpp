/*
 * Produces the systemd unit for an installation and answers questions about units and systemd.
 * BrovintaUnit() puts the paths of the installation into the template text, while WantedBy() reads
 * from a unit text the targets it is to be enabled for.
 */
#include "ServiceUnit.h"

#include <filesystem>
#include <sstream>

#include "BrovintaUnitTemplate.h"

namespace kalvento {
namespace {

// Both paths must stand in the template exactly like this; a path that is not found there is
// simply not replaced.
constexpr std::string_view kTemplateConf = "/etc/kalvento/kalvento.conf";
constexpr std::string_view kTemplateRoot = kDefaultInstallRoot;

// Replaces `from` where it stands as a whole path or the start of one.
std::string ReplacePath(const std::string& text, std::string_view from, const std::string& to) {
  std::string result;
  std::size_t position = 0;
  for (;;) {
    const std::size_t found = text.find(from, position);
    if (found == std::string::npos) break;
    const std::size_t after = found + from.size();
    // Looks at the character after the match: /opt/kalvento/bin is changed, /opt/kalvento2 is not.
    const bool whole = after == text.size() || text[after] == '/' || text[after] == ' ' || text[after] == '\n' ||
                       text[after] == ')' || text[after] == '"' || text[after] == ':';
    result.append(text, position, found - position);
    result += whole ? to : std::string(from);
    // The search goes on behind the match, so a new path that contains the old one is not replaced
    // again in this pass.
    position = after;
  }
  result.append(text, position, std::string::npos);
  return result;
}

// A path as unit files carry it: "%" starts a specifier and is doubled;
// what would need quoting is refused.
std::string UnitPath(const std::string& path) {
  std::string value;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      throw ServiceUnitError("putanja \"" + path + "\" ne moze stajati u systemd jedinici");
    }
    value += c;
    // /srv/50% becomes /srv/50%%, which systemd reads as a single percent sign.
    if (c == '%') value += '%';
  }
  return value;
}

}  // namespace

std::string BrovintaUnitTemplate() { return kBrovintaUnitTemplate; }

std::string BrovintaUnit(const std::string& unitTemplate, const InstallPlaces& places) {
  const std::string withConf = ReplacePath(unitTemplate, kTemplateConf, UnitPath(places.machineSettings));
  return ReplacePath(withConf, kTemplateRoot, UnitPath(places.root));
}

std::vector<std::string> WantedBy(const std::string& unitText) {
  std::vector<std::string> targets;
  std::istringstream lines(unitText);
  std::string line;
  bool install = false;
  while (std::getline(lines, line)) {
    // Any section header switches the flag, so a WantedBy line outside [Install] is ignored.
    if (line.starts_with("[")) install = line.starts_with("[Install]");
    if (!install || !line.starts_with("WantedBy=")) continue;
    // 9 is the length of "WantedBy="; one line may name several targets separated by spaces, and
    // further lines add to them.
    std::istringstream names(line.substr(9));
    std::string name;
    while (names >> name) targets.push_back(name);
  }
  return targets;
}

std::optional<std::string> PackagedUnit() {
  // The first folder holding the unit wins.
  for (const char* folder : {"/usr/lib/systemd/system", "/lib/systemd/system"}) {
    const std::string path = std::string(folder) + "/" + kServiceName;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

bool SystemdRunning() {
  std::error_code error;
  // This folder exists only where systemd is the running init, the same test sd_booted() makes.
  return std::filesystem::is_directory("/run/systemd/system", error);
}

}  // namespace kalvento
