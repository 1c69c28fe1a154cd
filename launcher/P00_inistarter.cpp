#include "P00_inistarter.h"

#include <array>

namespace kalvento {
namespace {

struct ButtonDefaults {
  const char* title;
  const char* program;
};

// Buttons 1 to 3 start the link, the point of sale and the store program; the
// rest are left for the shop. Program names are the Linux files (no ".exe").
constexpr std::array<ButtonDefaults, IniStarter::kProgramCount> kDefaults{{
    {"Startuj LINK", "Brovinta"},
    {"Startuj KASU", "Tesorina"},
    {"Startuj STORE", "Skladorix"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
}};

std::string TitleKey(int n) { return "Title" + std::to_string(n); }
std::string ProgramKey(int n) { return "Program" + std::to_string(n); }
bool IsButton(int n) { return n >= 1 && n <= IniStarter::kProgramCount; }

}  // namespace

IniStarter::IniStarter(MachineSettings registry) : IniAppl(std::move(registry)) {
  Initialise();
  // All titles first, then all programs: the order of a file written from nothing.
  for (int n = 1; n <= kProgramCount; ++n) ReadWriteBack("Titles", TitleKey(n), kDefaults[n - 1].title);
  for (int n = 1; n <= kProgramCount; ++n) ReadWriteBack("Programs", ProgramKey(n), kDefaults[n - 1].program);
  WriteBack();
}

std::string IniStarter::GetIniFileName() const { return ApplDir() + "/STARTER.INI"; }
std::string IniStarter::GetToFPDir() const { return {}; }
std::string IniStarter::GetFromFPDir() const { return {}; }

std::string IniStarter::ProgramTitle(int n) const {
  return IsButton(n) ? ReadIniValue("Titles", TitleKey(n)) : std::string();
}

std::string IniStarter::ProgramFile(int n) const {
  return IsButton(n) ? ReadIniValue("Programs", ProgramKey(n)) : std::string();
}

std::string IniStarter::RunDir() const { return ReadRegistryValue("Local_Install_Dir") + "/Run"; }

}  // namespace kalvento
