// IniStarter: the launcher's settings.
//
// STARTER.INI in the application folder names the nine programs of the
// launcher's buttons and their titles:
//   [Osnovno]  TerminalNo                (written by the settings base)
//   [Titles]   Title1 .. Title9          button texts
//   [Programs] Program1 .. Program9      files in Local_Install_Dir/Run
// It is loaded once at construction; missing keys are added with their
// defaults in that order, existing values stay, and the file is written back
// whole, so a first start creates it complete. Later edits of the file count
// at the next start. The installation root is read from the machine settings
// at every call, like the registry of the Windows programs.
//
// One per launcher process, owned by its main window. Nothing here fails: an
// unreadable file or machine settings file reads as the defaults (see
// IniAppl). Not thread-safe.
#pragma once

#include <string>

#include "P00_iniappl.h"

namespace kalvento {

class IniStarter final : public IniAppl {
 public:
  // Buttons 1 to kProgramCount start programs.
  static constexpr int kProgramCount = 9;

  // Loads STARTER.INI, adds what is missing, writes it back.
  explicit IniStarter(MachineSettings registry = MachineSettings());

  // ApplDir() + "/STARTER.INI".
  std::string GetIniFileName() const override;
  // The launcher exchanges no files: both empty.
  std::string GetToFPDir() const override;
  std::string GetFromFPDir() const override;

  // [Titles] Title<n> and [Programs] Program<n>; empty when missing or when n
  // is outside 1 to kProgramCount.
  std::string ProgramTitle(int n) const;
  std::string ProgramFile(int n) const;

  // Local_Install_Dir + "/Run", read now; "/Run" when the root is unset.
  std::string RunDir() const;
};

}  // namespace kalvento
