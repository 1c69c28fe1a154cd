// IniAppl: the settings base of the family's programs.
//
// A settings object joins two sources: the machine settings (where the
// Windows programs read their registry key; read afresh at every request) and
// one INI file in the application folder, loaded once into memory, normalised
// by the derived class and written back whole.
//
// Construction creates the application folder; the derived class then calls
// Initialise() once its own overrides are in force, which loads the file named
// by GetIniFileName() (a file that is not UTF-8 in the machine settings'
// AnsiCodePage, and written back so), makes sure it carries [Osnovno]
// TerminalNo and writes it back. A missing file starts empty and is created by the first write-back.
// Nothing here reports a failure: an unusable machine settings file reads as
// empty, a folder or file that cannot be written leaves the memory copy as the
// only copy (WriteBack() says whether the store succeeded).
// Not thread-safe; one owner at a time.
#pragma once

#include <memory>
#include <string>

#include "MachineSettings.h"
#include "MemIniFile.h"

namespace kalvento {

class IniAppl {
 public:
  virtual ~IniAppl();
  IniAppl(const IniAppl&) = delete;
  IniAppl& operator=(const IniAppl&) = delete;

  // Full path of the program's settings file.
  virtual std::string GetIniFileName() const = 0;
  // The inbound exchange folder and the answer folder; empty for programs
  // that exchange no files.
  virtual std::string GetToFPDir() const = 0;
  virtual std::string GetFromFPDir() const = 0;

  // The machine settings value `name` of [Kalvento]; empty when absent.
  std::string ReadRegistryValue(const std::string& name) const;
  // The value of section/key in the memory copy; empty when absent.
  std::string ReadIniValue(const std::string& section, const std::string& key) const;
  // Reads section/key with `fallback`, writes the value read back under the
  // same key (so a missing key is added with its default) and returns it.
  std::string ReadWriteBack(const std::string& section, const std::string& key, const std::string& fallback);
  // Sets section/key in the memory copy.
  void WriteIniValue(const std::string& section, const std::string& key, const std::string& value);
  // Stores the whole memory copy to GetIniFileName(); false when it could not.
  bool WriteBack() const;

  // Local_Install_Dir + "/Appl"; "/Appl" when the installation root is unset.
  std::string ApplDir() const;

  const MachineSettings& Registry() const { return registry_; }
  // The memory copy; valid after Initialise().
  const MemIniFile& File() const { return *file_; }

 protected:
  // Keeps the machine settings and creates ApplDir() with its parents.
  explicit IniAppl(MachineSettings registry);
  // Loads the settings file, adds TerminalNo, writes the file back. Called
  // once by the derived constructor.
  void Initialise();

 private:
  MachineSettings registry_;
  std::unique_ptr<MemIniFile> file_;
};

}  // namespace kalvento
