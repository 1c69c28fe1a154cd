// IniLink: the link service's settings.
//
// LINK.INI in the application folder, loaded and normalised once at
// construction and written back whole (a missing file is created with every
// default, in the family's key order); the machine settings (the registry of
// the Windows programs) give the installation root and the optional remote
// exchange root, read afresh at every folder request.
//
// One per link process, owned by the application context. Getters read the
// memory copy; later edits of the file on disk count only after a restart.
// Nothing here fails: unreadable settings read as defaults (see IniAppl).
// Not thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "P00_iniappl.h"

namespace kalvento {

class IniLink final : public IniAppl {
 public:
  // The value [Osnovno] Internal gets when it is missing or malformed.
  static constexpr const char* kDefaultInternal = "418250";

  // Loads and normalises LINK.INI, then writes it back.
  explicit IniLink(MachineSettings registry = MachineSettings());

  // ApplDir() + "/LINK.INI".
  std::string GetIniFileName() const override;
  // Remote_Exch_Lnk + "/To_FP" when that value is not empty, else
  // Local_Install_Dir + "/Exch/Lnk/To_FP"; likewise "From_FP".
  std::string GetToFPDir() const override;
  std::string GetFromFPDir() const override;

  // Local_Install_Dir + "/Logs" and + "/Other".
  std::string LogsDir() const;
  std::string OtherDir() const;
  // Local_Install_Dir + "/DataBase/Brovinta.fdb", the default of DbPath.
  std::string DefaultDbPath() const;

  // Typed settings, from the memory copy (texts: empty when absent).
  std::string TerminalNo() const { return ReadIniValue("Osnovno", "TerminalNo"); }
  std::string DbPath() const { return ReadIniValue("Osnovno", "DbPath"); }
  std::string Language() const { return ReadIniValue("Osnovno", "Language"); }
  std::string ExportFormat() const { return ReadIniValue("Osnovno", "ExportFormat"); }
  std::string ExportType() const { return ReadIniValue("Osnovno", "ExportType"); }
  std::string ExtraABCR() const { return ReadIniValue("Tesorina", "ExtraABCR"); }
  // [Portovi] FP, the printer's port name ("COMn" opens that port at start).
  std::string PortFP() const { return ReadIniValue("Portovi", "FP"); }
  bool UvekPunNaziv() const { return ReadFlag("Osnovno", "UvekPunNaziv"); }
  bool ExportLongName() const { return ReadFlag("Osnovno", "ExportLongName"); }
  bool SaljiAnalitikeUvek() const { return ReadFlag("Tesorina", "SaljiAnalitikeUvek"); }
  bool SaljiRacunUvek() const { return ReadFlag("Tesorina", "SaljiRacunUvek"); }
  bool ExportCC() const { return ReadFlag("Tesorina", "ExportCC"); }
  // Minutes; 0 when absent or not a number.
  int TimeAlert() const;

  // True when the value (default "N") begins with "D" or "d".
  bool ReadFlag(const std::string& section, const std::string& key) const;

 private:
  void Normalise();
  void NormaliseFlag(const std::string& section, const std::string& key);
};

// The whole text as a decimal whole number (an optional sign, then digits
// only); nullopt (or `fallback`) for anything else, including a number beyond int.
std::optional<int> TextToInt(std::string_view text);
int TextToIntDef(std::string_view text, int fallback);

}  // namespace kalvento
