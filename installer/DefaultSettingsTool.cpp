// kalvento_default_settings OUTDIR: writes the default settings files that an
// installation ships in Other/INI_Default and the installer copies into Appl.
//
//   LINK.INI     every key with its default, as the link itself writes the
//                file from nothing (the link's own settings object makes it),
//                DbPath on the default installation root
//   STARTER.INI  [Osnovno] TerminalNo, [Titles] Title1..9, [Programs]
//                Program1..9 as the launcher writes it from nothing
//   KASA.INI, STORE.INI, CUBE.INI, FTP.INI
//                [Osnovno] TerminalNo=000, the key every program of the
//                family writes first
//
// Run by the build; exit status 0 on success, 1 on failure.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "InstallPlaces.h"
#include "MachineSettings.h"
#include "MemIniFile.h"
#include "P00_inilink.h"
#include "StarterDefaults.h"

namespace {

namespace fs = std::filesystem;
using kalvento::MemIniFile;

constexpr char kTerminalNo[] = "000";

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out.flush()) return true;
  std::cerr << "kalvento_default_settings: cannot write " << path << std::endl;
  return false;
}

// A file holding what `fill` writes into an empty settings file.
template <typename Fill>
bool WriteIni(const fs::path& path, Fill fill) {
  MemIniFile ini = MemIniFile::FromText({});
  fill(ini);
  return WriteText(path, ini.ToText());
}

bool WriteLinkIni(const fs::path& out) {
  // The link writes its file below the root named by the machine settings:
  // let it do so in a scratch root, then move the root to the default one.
  const fs::path scratch = out / ".scratch";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  fs::create_directories(scratch);
  const fs::path conf = scratch / "kalvento.conf";
  std::ofstream(conf) << "[Kalvento]\nLocal_Install_Dir=" << scratch.string() << "\n";
  { const kalvento::IniLink link{kalvento::MachineSettings(conf.string())}; }
  MemIniFile written((scratch / "Appl" / "LINK.INI").string());
  const bool complete = written.HasKey("Tesorina", "ExportCC");
  written.WriteString("Osnovno", "DbPath", std::string(kalvento::kDefaultInstallRoot) + "/DataBase/Brovinta.fdb");
  if (!complete) std::cerr << "kalvento_default_settings: the link wrote no complete LINK.INI" << std::endl;
  const bool ok = complete && WriteText(out / "LINK.INI", written.ToText());
  fs::remove_all(scratch, ignored);
  return ok;
}

void FillStarterIni(MemIniFile& ini) {
  ini.WriteString("Osnovno", "TerminalNo", kTerminalNo);
  for (int n = 1; n <= kalvento::kStarterButtons; ++n) {
    ini.WriteString("Titles", "Title" + std::to_string(n), std::string(kalvento::kStarterTitles[n - 1]));
  }
  for (int n = 1; n <= kalvento::kStarterButtons; ++n) {
    ini.WriteString("Programs", "Program" + std::to_string(n), std::string(kalvento::kStarterPrograms[n - 1]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kalvento_default_settings OUTDIR" << std::endl;
    return 1;
  }
  const fs::path out = argv[1];
  std::error_code error;
  fs::create_directories(out, error);
  if (error) {
    std::cerr << "kalvento_default_settings: " << out << ": " << error.message() << std::endl;
    return 1;
  }
  bool ok = WriteLinkIni(out);
  ok = WriteIni(out / "STARTER.INI", FillStarterIni) && ok;
  for (const char* name : {"KASA.INI", "STORE.INI", "CUBE.INI", "FTP.INI"}) {
    ok = WriteIni(out / name, [](MemIniFile& ini) { ini.WriteString("Osnovno", "TerminalNo", kTerminalNo); }) && ok;
  }
  return ok ? 0 : 1;
}
