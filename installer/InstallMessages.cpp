/*
 * Turns an install error into the text shown to the operator and tells whether that error ends the
 * installation. These are two separate switches that have to agree: the errors IsFatal() reports
 * as fatal are the ones whose text ends with kAbort, before any detail is added.
 */
#include "InstallMessages.h"

namespace kalvento {
namespace {

// Both endings start with their own line break, so they are appended directly to a sentence.
constexpr char kAbort[] = "\nInstalacija ce biti prekinuta !";
constexpr char kCheckRoot[] = "\nProverite da li imate root prava";

std::string MissingDatabase(const std::string& name) { return "Ne postoji " + name + " baza !!!" + kAbort; }

}  // namespace

bool IsFatal(InstallError error) {
  switch (error) {
    case InstallError::FirebirdDriver:
    case InstallError::TreeRights:
    case InstallError::SettingsRights:
    case InstallError::StartUp:
      return false;
    // An error not listed above counts as fatal, so a new one stops the installation until it is
    // added there.
    default:
      return true;
  }
}

InstallMessage MakeMessage(InstallError error, const std::string& place, const std::string& detail) {
  std::string text;
  // There is no default here: an error without a case would leave the text empty. `place` is used
  // only by some cases; the database ones name their file themselves.
  switch (error) {
    case InstallError::MachineSettings:
      text = "Greska pri upisu u podesavanja masine " + place + " !!!" + kAbort + kCheckRoot;
      break;
    case InstallError::NoRoot:
      text = "Ne postoji " + place + " direktorijum !!!" + kAbort;
      break;
    case InstallError::FirebirdDriver:
      text = "Neuspelo ucitavanje Firebird klijenta !";
      break;
    case InstallError::TreeRights:
      text = "Neuspelo dodeljivanje prava na " + place + " direktorijumu !" + kCheckRoot;
      break;
    case InstallError::SettingsRights:
      text = "Neuspelo dodeljivanje prava na podesavanjima masine " + place + " !" + kCheckRoot;
      break;
    case InstallError::StartUp:
      text = "Neuspelo podesavanje pokretanja Brovinte !";
      break;
    case InstallError::BrovintaDb:
      text = MissingDatabase("Brovinta.fdb");
      break;
    case InstallError::TesorinaDb:
      text = MissingDatabase("Tesorina.fdb");
      break;
    case InstallError::SkladorixDb:
      text = MissingDatabase("Skladorix.fdb");
      break;
    case InstallError::KvadriloDb:
      text = MissingDatabase("Kvadrilo.fdb");
      break;
    case InstallError::NeedsRoot:
      text = std::string("Da bi ste uspesno instalirali Kalvento morate imati root prava !") +
             "\nBez njih nije moguc upis u " + place + kAbort;
      break;
    case InstallError::LinkRunning:
      // The explicit std::string is needed because + cannot join two character arrays.
      text = std::string("Brovinta radi i koristi bazu !!!") +
             "\nZaustavite je pre instalacije novih baza (systemctl stop brovinta ili Kraj rada)." + kAbort;
      break;
  }
  // The detail gets its own last line in brackets, after kAbort where there is one; an empty
  // detail adds nothing.
  if (!detail.empty()) text += "\n(" + detail + ")";
  return {error, text};
}

}  // namespace kalvento
