// InstallMessages: the installer's errors, each with its number and text.
//
// Fatal errors end the installation (exit status 1); warnings let it go on
// and change the closing text. The numbers are those the family's installers
// have always shown; 10 to 12 are this installer's own. Texts name the
// Linux paths of the installation at hand.
#pragma once

#include <string>

namespace kalvento {

inline constexpr char kSetupCaption[] = "Kalvento_SETUP_v308";
inline constexpr char kErrorCaption[] = "GRESKA";
inline constexpr char kNothingChosenText[] = "Morate izabrati operativni sistem !";
inline constexpr char kSuccessText[] = "Osnovna Kalvento instalacija uspesno zavrsena !";
inline constexpr char kIncompleteText[] = "!!! Osnovna instalacija nije kompletno zavrsena !!!";

enum class InstallError {
  MachineSettings = 1,  // fatal: the machine settings file could not be written
  NoRoot = 2,           // fatal: the installation root does not exist
  FirebirdDriver = 3,   // warning: the Firebird client library does not load
  TreeRights = 4,       // warning: group and modes of the tree
  SettingsRights = 5,   // warning: group and mode of the machine settings file
  StartUp = 6,          // warning: systemd unit or desktop autostart entry
  BrovintaDb = 7,       // fatal: DataBase/Brovinta.fdb missing after the copy
  TesorinaDb = 8,       // fatal
  SkladorixDb = 9,      // fatal
  KvadriloDb = 10,      // fatal
  NeedsRoot = 11,       // fatal, before any change: places only root may write
  LinkRunning = 12,     // fatal, before any change: new databases under a running link
};

bool IsFatal(InstallError error);

struct InstallMessage {
  InstallError error;
  std::string text;

  int Code() const { return static_cast<int>(error); }
  bool Fatal() const { return IsFatal(error); }
};

// The message of `error`; `place` is the path the text names (the root, the
// machine settings file), `detail` an extra line saying what failed (may be
// empty).
InstallMessage MakeMessage(InstallError error, const std::string& place, const std::string& detail = {});

}  // namespace kalvento
