// Installation: the steps that turn a laid-out tree into a working till.
//
// In this order (each step's failure is reported as it happens):
//  1. the root must be a folder (fatal 2); places only root may write must
//     be writable (fatal 11); new databases are refused while the link runs
//     (fatal 12);
//  2. the machine settings file gets Local_Install_Dir and STORE_Install_Dir
//     = the root, every other section and key kept, mode 0640 (fatal 1);
//  3. a till with a screen: the launcher's shortcuts, as wished; an existing
//     shortcut is never replaced, and failures only leave a note;
//  4. the clean databases from Other/DB_Clear to DataBase, an existing one
//     replaced only on the wish for new databases (fatal 7, 8, 9, 10 when a
//     database is still missing);
//  5. the default settings files from Other/INI_Default to Appl, an existing
//     one replaced only on the wish for new settings; failures only leave a
//     note;
//  6. the Firebird client library must load (warning 3);
//  7. the group owns the tree with the modes of TreeRights.h (warning 4);
//  8. the machine settings file: the group, mode 0640 (warning 5);
//  9. how the link starts: the systemd unit, enabled, on a till without a
//     screen; the tray link's autostart entry on a till with one (warning 6).
// A second run with the same choices and no wish for new files changes
// nothing.
//
// Not thread-safe; one Run() per object. Needs a QCoreApplication (step 6).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "InstallChoices.h"
#include "InstallMessages.h"
#include "InstallPlaces.h"
#include "InstallReporter.h"

namespace kalvento {

struct InstallOutcome {
  std::optional<InstallError> fatal;
  std::vector<InstallError> warnings;

  // 1 after a fatal error, 2 after warnings, 0 for a complete installation.
  int ExitStatus() const;
  // The closing text of the installation (success or not complete).
  std::string ClosingText() const;
};

// The databases and the settings files, in the order they are installed.
inline constexpr const char* kInstalledDatabases[] = {"Brovinta.fdb", "Tesorina.fdb", "Skladorix.fdb", "Kvadrilo.fdb"};
inline constexpr const char* kInstalledSettings[] = {"LINK.INI",    "KASA.INI", "STORE.INI",
                                                     "STARTER.INI", "CUBE.INI", "FTP.INI"};

class Installation {
 public:
  // `choices.kind` must not be None.
  Installation(InstallPlaces places, InstallChoices choices, InstallReporter& reporter);

  InstallOutcome Run();

 private:
  struct Stop {};  // thrown after a fatal error has been reported

  [[noreturn]] void Fatal(InstallError error, const std::string& place, const std::string& detail = {});
  void Warning(InstallError error, const std::string& place, const std::string& detail = {});

  void CheckBeforeChanges();
  void WriteMachineSettings();
  void PutShortcuts();
  void CopyDatabases();
  void CopySettingsFiles();
  void CheckFirebird();
  void GiveTreeRights();
  void GiveSettingsRights();
  void SetUpService();
  void SetUpAutostart();

  const InstallPlaces places_;
  const InstallChoices choices_;
  InstallReporter& reporter_;
  InstallOutcome outcome_;
};

}  // namespace kalvento
