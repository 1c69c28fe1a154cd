/*
 * Reads the link's settings and repairs LINK.INI while the object is being built. The constructor
 * initialises, normalises and then writes back, so the getters afterwards meet values already
 * forced into their accepted forms. Folder paths come from the machine settings instead and are
 * worked out anew at each call.
 */
#include "P00_inilink.h"

#include <cctype>
#include <limits>

#include "AsciiText.h"

namespace kalvento {

// Accepts one optional sign followed by digits alone; blanks, an empty text or a lone sign give
// nullopt.
std::optional<int> TextToInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit so that long long cannot overflow on a long text. The limit is one
    // above the int maximum because the sign is applied later: 2147483648 passes here, then
    // survives the final range check only as -2147483648.
    if (value > std::numeric_limits<int>::max() + 1LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

int TextToIntDef(std::string_view text, int fallback) { return TextToInt(text).value_or(fallback); }

IniLink::IniLink(MachineSettings registry) : IniAppl(std::move(registry)) {
  Initialise();
  Normalise();
  WriteBack();
}

std::string IniLink::GetIniFileName() const { return ApplDir() + "/LINK.INI"; }

std::string IniLink::GetToFPDir() const {
  // A remote exchange folder wins over the local installation; GetFromFPDir follows the same rule,
  // so both directions stay under one root.
  const std::string remote = ReadRegistryValue("Remote_Exch_Lnk");
  if (!remote.empty()) return remote + "/To_FP";
  return ReadRegistryValue("Local_Install_Dir") + "/Exch/Lnk/To_FP";
}

std::string IniLink::GetFromFPDir() const {
  const std::string remote = ReadRegistryValue("Remote_Exch_Lnk");
  if (!remote.empty()) return remote + "/From_FP";
  return ReadRegistryValue("Local_Install_Dir") + "/Exch/Lnk/From_FP";
}

std::string IniLink::LogsDir() const { return ReadRegistryValue("Local_Install_Dir") + "/Logs"; }

std::string IniLink::OtherDir() const { return ReadRegistryValue("Local_Install_Dir") + "/Other"; }

std::string IniLink::DefaultDbPath() const { return ReadRegistryValue("Local_Install_Dir") + "/DataBase/Brovinta.fdb"; }

int IniLink::TimeAlert() const { return TextToIntDef(ReadIniValue("Osnovno", "TimeAlert"), 0); }

bool IniLink::ReadFlag(const std::string& section, const std::string& key) const {
  const std::string value = File().ReadString(section, key, "N");
  // Only the first letter counts: "d" and "Da" are true, while an empty value or "1" is false.
  return !value.empty() && std::toupper(static_cast<unsigned char>(value.front())) == 'D';
}

void IniLink::NormaliseFlag(const std::string& section, const std::string& key) {
  ReadWriteBack(section, key, "N");
  WriteIniValue(section, key, ReadFlag(section, key) ? "D" : "N");
}

// The order of the steps is the order in which a new file receives its keys.
void IniLink::Normalise() {
  ReadWriteBack("Portovi", "FP", "COM1");
  ReadWriteBack("Osnovno", "DbPath", DefaultDbPath());

  ReadWriteBack("Osnovno", "Internal", kDefaultInternal);
  // Two checks together: "12345" fails on length, "12a456" passes that but fails as a number. A
  // signed "+12345" passes both.
  if (ReadIniValue("Osnovno", "Internal").size() != 6) WriteIniValue("Osnovno", "Internal", kDefaultInternal);
  if (!TextToInt(ReadIniValue("Osnovno", "Internal"))) WriteIniValue("Osnovno", "Internal", kDefaultInternal);

  // Accepted values keep the letter case they were found in.
  const std::string format = AsciiUpper(ReadWriteBack("Osnovno", "ExportFormat", "TXT"));
  // TXT takes this branch too, so "txt" is rewritten as "TXT" while "csv" stays as found.
  if (format != "CSV" && format != "XML" && format != "DBF") WriteIniValue("Osnovno", "ExportFormat", "TXT");
  if (AsciiUpper(ReadWriteBack("Osnovno", "ExportType", "STD")) != "MRS") WriteIniValue("Osnovno", "ExportType", "STD");
  if (AsciiUpper(ReadWriteBack("Osnovno", "Language", "SRB")) != "ENG") WriteIniValue("Osnovno", "Language", "SRB");

  NormaliseFlag("Osnovno", "UvekPunNaziv");
  NormaliseFlag("Osnovno", "ExportLongName");

  constexpr int kDefaultTimeAlert = 30;
  WriteIniValue("Osnovno", "TimeAlert",
                std::to_string(TextToIntDef(ReadIniValue("Osnovno", "TimeAlert"), kDefaultTimeAlert)));
  // Text that is no number has already become 30 above, so only the range is left: 4 and 91 turn
  // into 30, while 5 and 90 stay.
  if (const int minutes = TimeAlert(); minutes < 5 || minutes > 90) {
    WriteIniValue("Osnovno", "TimeAlert", std::to_string(kDefaultTimeAlert));
  }

  NormaliseFlag("Tesorina", "SaljiAnalitikeUvek");
  NormaliseFlag("Tesorina", "SaljiRacunUvek");
  ReadWriteBack("Tesorina", "ExtraABCR", "N,N,N,N");
  NormaliseFlag("Tesorina", "ExportCC");
}

}  // namespace kalvento
