#include "P00_iniappl.h"

#include <filesystem>
#include <system_error>

namespace kalvento {

IniAppl::IniAppl(MachineSettings registry) : registry_(std::move(registry)) {
  // The settings must be readable even when the folder cannot be made; the
  // write-back then fails and the defaults live in memory only.
  std::error_code ignored;
  // ApplDir() may run here because it is not virtual and reads only registry_, which is already
  // set.
  std::filesystem::create_directories(ApplDir(), ignored);
}

IniAppl::~IniAppl() = default;

void IniAppl::Initialise() {
  // A file brought from a Windows till is in its ANSI code page.
  file_ = std::make_unique<MemIniFile>(GetIniFileName(), MemIniFile::Links::Refused, registry_.AnsiCodePage());
  ReadWriteBack("Osnovno", "TerminalNo", "000");
  WriteBack();
}

std::string IniAppl::ReadRegistryValue(const std::string& name) const { return registry_.Kalvento(name); }

std::string IniAppl::ReadIniValue(const std::string& section, const std::string& key) const {
  return file_->ReadString(section, key);
}

std::string IniAppl::ReadWriteBack(const std::string& section, const std::string& key, const std::string& fallback) {
  std::string value = file_->ReadString(section, key, fallback);
  file_->WriteString(section, key, value);
  return value;
}

void IniAppl::WriteIniValue(const std::string& section, const std::string& key, const std::string& value) {
  file_->WriteString(section, key, value);
}

bool IniAppl::WriteBack() const { return file_->WriteBack(); }

std::string IniAppl::ApplDir() const { return ReadRegistryValue("Local_Install_Dir") + "/Appl"; }

}  // namespace kalvento
