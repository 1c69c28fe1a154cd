// MachineSettings: the machine-wide settings every program of the family reads.
//
// It stands where the Windows programs read their registry key: the file named
// by $KALVENTO_CONF, else /etc/kalvento/kalvento.conf, an INI file with the
// sections [Kalvento] (Local_Install_Dir, Remote_Exch_Lnk, STORE_Install_Dir,
// AnsiCodePage), [Ports] (COM1=/dev/..., ...), [Database] (User, Password) and
// [Printer] (OperatorPassword). Like the registry it is read afresh at every
// request, so an edit takes effect at the next one: every request looks at
// the file (stat) and reads it again when it is another file or was changed
// since (size, modification or change time); otherwise the copy read last
// answers, which spares a receipt some thirty reads of the file. A missing
// file or value reads as empty text and is never reported.
// Safe to use from any thread; copies share the copy read last.
#pragma once

#include <memory>
#include <string>

namespace kalvento {

class MachineSettings {
 public:
  // The path named by $KALVENTO_CONF, else "/etc/kalvento/kalvento.conf".
  static std::string DefaultPath();

  explicit MachineSettings(std::string path = DefaultPath());

  const std::string& Path() const { return path_; }

  // The value of [section] name, read from the file now; empty when absent.
  std::string Value(const std::string& section, const std::string& name) const;
  // The value of [Kalvento] name (the registry value of the same name).
  std::string Kalvento(const std::string& name) const { return Value("Kalvento", name); }

  // The device of a port name of the form "COMn" (any letter case): the
  // [Ports] entry of that name, else "/dev/ttyS" + (n - 1). Empty for a name
  // that is not "COM" followed by a number of 1 or more.
  std::string PortDevice(const std::string& portName) const;

  // The ANSI code page of printer texts and files, "CP1250" unless set.
  std::string AnsiCodePage() const;

 private:
  struct LastRead;
  std::string path_;
  std::shared_ptr<LastRead> lastRead_;
};

}  // namespace kalvento
