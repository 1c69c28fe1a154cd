/*
 * Sets up a till from a tree that is already laid out: Run calls the private steps in a fixed
 * order, and they share places_, choices_ and outcome_. Warning reports, records the error and
 * lets the step go on or return; Fatal reports, records and throws Stop, which Run catches, so the
 * caller gets outcome_ either way. Notes go to the reporter alone and leave the exit status as it
 * is. The order matters: the checks come before the first change, rights are given after the files
 * have been copied, and the link's start is arranged last.
 */
#include "Installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "DesktopEntries.h"
#include "FirebirdCheck.h"
#include "InstallFiles.h"
#include "MemIniFile.h"
#include "NamedMutex.h"
#include "ServiceUnit.h"
#include "TreeRights.h"
#include "UniqueFd.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;

// WriteMachineSettings creates the file with this mode and GiveSettingsRights compares against it,
// so both steps agree.
constexpr mode_t kMachineSettingsMode = 0640;
// Databases and settings files: the group's, nobody else's.
constexpr mode_t kSharedFileMode = 0660;

// The link itself is looked at, not what it points to, so a dangling symbolic link counts as
// existing and callers treat the name as taken. The error code keeps a failed lookup from
// throwing.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// True when `path` can be written, or made, by this process: the nearest
// folder that exists on the way up must be writable.
bool WritableOrCreatable(std::string path) {
  // With /etc/kalvento missing, /etc is tested instead. Making an entry in a folder takes both
  // write and search permission, hence W_OK and X_OK together. The climb ends at "/", which is its
  // own parent, or at the empty parent of a relative path; both give false.
  while (!path.empty()) {
    if (Exists(path)) return ::access(path.c_str(), W_OK | X_OK) == 0;
    const std::string parent = fs::path(path).parent_path().string();
    if (parent == path) break;
    path = parent;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Runs a system tool and waits; empty on success, else what it said.
std::string RunTool(const QString& program, const QStringList& arguments) {
  // The search is limited to these system folders, so the caller's PATH has no say in which
  // program runs.
  const QString path = QStandardPaths::findExecutable(program, {"/usr/bin", "/bin", "/usr/sbin", "/sbin"});
  if (path.isEmpty()) return program.toStdString() + " nije nadjen";
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(path, arguments);
  if (!process.waitForFinished(120'000)) {
    // The second wait lets the killed process be collected before the QProcess object is
    // destroyed.
    process.kill();
    process.waitForFinished(5'000);
    return program.toStdString() + " " + arguments.join(' ').toStdString() + ": nije zavrsio na vreme";
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return program.toStdString() + " " + arguments.join(' ').toStdString() + ": " +
         process.readAll().trimmed().toStdString();
}

// Makes the default LINK.INI point at this installation's database when it
// names the database of the default root.
std::string LinkIniFor(const std::string& shipped, const InstallPlaces& places) {
  MemIniFile ini = MemIniFile::FromText(shipped);
  const std::string shippedDb = std::string(kDefaultInstallRoot) + "/DataBase/Brovinta.fdb";
  // With the root /srv/kasa, /opt/kalvento/DataBase/Brovinta.fdb becomes
  // /srv/kasa/DataBase/Brovinta.fdb. A DbPath that names another database is deliberate as far as
  // this code can tell and stays.
  if (ini.ReadString("Osnovno", "DbPath") == shippedDb) {
    ini.WriteString("Osnovno", "DbPath", places.Path("DataBase/Brovinta.fdb"));
  }
  return ini.ToText();
}

}  // namespace

int InstallOutcome::ExitStatus() const {
  if (fatal) return 1;
  return warnings.empty() ? 0 : 2;
}

std::string InstallOutcome::ClosingText() const { return fatal || !warnings.empty() ? kIncompleteText : kSuccessText; }

// The reporter is kept by reference and must outlive this object.
Installation::Installation(InstallPlaces places, InstallChoices choices, InstallReporter& reporter)
    : places_(std::move(places)), choices_(choices), reporter_(reporter) {}

void Installation::Fatal(InstallError error, const std::string& place, const std::string& detail) {
  reporter_.Error(MakeMessage(error, place, detail));
  outcome_.fatal = error;
  // Stop does not derive from std::exception, so the handlers inside the steps cannot swallow it
  // on its way to Run.
  throw Stop{};
}

void Installation::Warning(InstallError error, const std::string& place, const std::string& detail) {
  reporter_.Error(MakeMessage(error, place, detail));
  outcome_.warnings.push_back(error);
}

InstallOutcome Installation::Run() {
  try {
    CheckBeforeChanges();
    WriteMachineSettings();
    if (choices_.kind == InstallKind::Desktop) PutShortcuts();
    CopyDatabases();
    CopySettingsFiles();
    CheckFirebird();
    // The copied databases and settings files were given no group of their own, so this has to
    // follow both copy steps.
    GiveTreeRights();
    GiveSettingsRights();
    if (choices_.kind == InstallKind::Headless) {
      SetUpService();
    } else {
      SetUpAutostart();
    }
  } catch (const Stop&) {
    // Reported where it happened; nothing after a fatal error runs.
  }
  return outcome_;
}

void Installation::CheckBeforeChanges() {
  std::error_code error;
  // is_directory follows links, so a root that is a symbolic link to a folder is accepted; a
  // failed lookup counts as no folder.
  if (!fs::is_directory(places_.root, error)) Fatal(InstallError::NoRoot, places_.root);

  // Rather than stop half-way: say at once which places need root.
  if (::geteuid() != 0) {
    std::vector<std::string> blocked;
    // Collects the blocked places for one message instead of stopping at the first. The same path
    // is listed once, however many folders lead to it.
    const auto need = [&](const std::string& path) {
      if (!WritableOrCreatable(path) && std::find(blocked.begin(), blocked.end(), path) == blocked.end()) {
        blocked.push_back(path);
      }
    };
    // The folder is tested rather than the file, because replacing a file by rename needs write
    // permission on its folder.
    need(fs::path(places_.machineSettings).parent_path().string());
    for (const char* folder : kWritableFolders) {
      const std::string path = places_.Path(folder);
      // A missing folder would have to be made below the root, so the root is tested and named in
      // its place.
      need(Exists(path) ? path : places_.root);
    }
    if (choices_.kind == InstallKind::Headless) need(places_.systemdUnitDir);
    if (choices_.kind == InstallKind::Desktop) need(places_.autostartDir);
    if (choices_.kind == InstallKind::Desktop && choices_.menuShortcut) need(places_.applicationsDir);
    if (!blocked.empty()) Fatal(InstallError::NeedsRoot, Joined(blocked));
  }

  // A database replaced under the running link would take the link's writes
  // with the old file into nowhere.
  if (choices_.newDatabases && NamedMutex::Exists(kLinkStartedMutexName)) Fatal(InstallError::LinkRunning, {});
}

void Installation::WriteMachineSettings() {
  const std::string& path = places_.machineSettings;
  std::string old;
  const bool existed = Exists(path);
  if (existed) {
    // Every other section must survive: a file that cannot be read is not
    // replaced by one that holds only the installation root.
    const auto text = ReadWholeFile(path);
    if (!text) Fatal(InstallError::MachineSettings, path, SystemFailure(path));
    old = *text;
  }
  MemIniFile settings = MemIniFile::FromText(old);
  settings.WriteString("Kalvento", "Local_Install_Dir", places_.root);
  settings.WriteString("Kalvento", "STORE_Install_Dir", places_.root);
  const std::string text = settings.ToText();
  // Nothing to write when both keys already hold the root and the text comes out the same; group
  // and mode are still checked in GiveSettingsRights.
  if (existed && text == old) return;
  try {
    std::error_code error;
    // An error here is not looked at, because the write below then fails in the missing folder and
    // reports it.
    fs::create_directories(fs::path(path).parent_path(), error);
    // The group now where it exists already; step 8 sees to it otherwise.
    const std::optional<gid_t> group = ::geteuid() == 0 ? GroupId(places_.group) : std::nullopt;
    // Without root no group is passed: fchown to a group the user does not belong to would fail
    // and turn into a fatal error here, while GiveSettingsRights only warns.
    WriteFileAtomically(path, text, kMachineSettingsMode, group);
  } catch (const InstallFileError& failure) {
    Fatal(InstallError::MachineSettings, path, failure.what());
  }
}

void Installation::PutShortcuts() {
  const auto put = [&](const std::string& folder, mode_t mode, bool forSudoUser) {
    const std::string path = folder + "/" + kLauncherShortcutName;
    if (Exists(path)) return;  // a shortcut the technician may have changed stays
    try {
      std::error_code error;
      fs::create_directories(folder, error);
      // The user's own folder: the shortcut is theirs from the start, given
      // to the new file before it carries its name (never by path).
      const char* uid = std::getenv("SUDO_UID");
      const char* gid = std::getenv("SUDO_GID");
      // Both stay empty for the menu shortcut and when sudo's variables are not set; the file then
      // keeps the ids it was created with.
      std::optional<uid_t> owner;
      std::optional<gid_t> group;
      if (forSudoUser && uid != nullptr && gid != nullptr) {
        owner = static_cast<uid_t>(std::atol(uid));
        group = static_cast<gid_t>(std::atol(gid));
      }
      WriteFileAtomically(path, LauncherShortcut(places_), mode, group, owner);
    } catch (const InstallFileError& failure) {
      reporter_.Note(std::string("Precica nije postavljena: ") + failure.what());
    }
  };
  if (choices_.desktopShortcut) {
    if (places_.desktopDir.empty()) {
      reporter_.Note(
          "Precica nije postavljena na Desktop: Desktop korisnika nije poznat (pokrenite Postavljac "
          "preko sudo iz korisnikove sesije ili navedite KALVENTO_DESKTOP_DIR)");
    } else {
      put(places_.desktopDir, 0755, true);
    }
  }
  if (choices_.menuShortcut) put(places_.applicationsDir, 0644, false);
}

void Installation::CopyDatabases() {
  // A folder that could not be made shows up below as a failed copy and a missing target.
  std::error_code ignored;
  fs::create_directories(places_.Path("DataBase"), ignored);
  // Matched to kInstalledDatabases by index: i = 2 is Skladorix.fdb and SkladorixDb. A database
  // added there needs its error at the same position here, or the lookup runs past the end.
  constexpr InstallError kMissing[] = {InstallError::BrovintaDb, InstallError::TesorinaDb, InstallError::SkladorixDb,
                                       InstallError::KvadriloDb};
  for (std::size_t i = 0; i < std::size(kInstalledDatabases); ++i) {
    const std::string name = kInstalledDatabases[i];
    const std::string target = places_.Path("DataBase/" + name);
    std::string failure;
    if (choices_.newDatabases || !Exists(target)) {
      try {
        CopyFileAtomically(places_.Path("Other/DB_Clear/" + name), target, kSharedFileMode);
      } catch (const InstallFileError& error) {
        failure = error.what();
      }
    }
    if (!Exists(target)) Fatal(kMissing[i], target, failure);
  }
}

void Installation::CopySettingsFiles() {
  std::error_code ignored;
  fs::create_directories(places_.Path("Appl"), ignored);
  for (const char* name : kInstalledSettings) {
    const std::string target = places_.Path(std::string("Appl/") + name);
    if (!choices_.newSettings && Exists(target)) continue;
    const std::string source = places_.Path(std::string("Other/INI_Default/") + name);
    const auto shipped = ReadWholeFile(source);
    // One default that cannot be read does not hold up the others. An empty one is still a value
    // and is copied as an empty file.
    if (!shipped) {
      reporter_.Note("Podrazumevana podesavanja nisu kopirana: " + SystemFailure(source));
      continue;
    }
    try {
      // LINK.INI alone has its database path adjusted; the others are written as they were read.
      // The std::string makes this a comparison of text, not of pointers.
      WriteFileAtomically(target, std::string(name) == "LINK.INI" ? LinkIniFor(*shipped, places_) : *shipped,
                          kSharedFileMode);
    } catch (const InstallFileError& failure) {
      reporter_.Note(std::string("Podrazumevana podesavanja nisu kopirana: ") + failure.what());
    }
  }
}

void Installation::CheckFirebird() {
  // An empty answer means there is nothing to report; anything else becomes the detail of the
  // warning.
  if (const std::string failure = FirebirdLoadFailure(); !failure.empty()) {
    Warning(InstallError::FirebirdDriver, {}, failure);
  }
}

void Installation::GiveTreeRights() {
  gid_t gid = 0;
  try {
    gid = EnsureGroup(places_.group);
  } catch (const GroupError& failure) {
    Warning(InstallError::TreeRights, places_.root, failure.what());
    // Without a group id there is nothing to apply, so the folders below are not made either.
    return;
  }
  std::vector<std::string> failures;
  // These come before ApplyTreeRights so that they exist when the rights are given out. The second
  // Exch/Lnk path finds its first two folders already there and adds only From_FP.
  for (const char* folder : {"Logs", "Exch/Lnk/To_FP", "Exch/Lnk/From_FP"}) {
    try {
      MakeFoldersBelow(places_.root, folder);
    } catch (const InstallFileError& failure) {
      failures.push_back(failure.what());
    }
  }
  for (std::string& failure : ApplyTreeRights(places_.root, gid)) failures.push_back(std::move(failure));
  if (!failures.empty()) {
    // The failures become a single warning: with three of them the text is the first one followed
    // by " i jos 2".
    const std::string more = failures.size() > 1 ? " i jos " + std::to_string(failures.size() - 1) : "";
    Warning(InstallError::TreeRights, places_.root, failures.front() + more);
  }
}

void Installation::GiveSettingsRights() {
  const std::string& path = places_.machineSettings;
  // Looked up anew, because the group may not have existed when WriteMachineSettings wrote the
  // file.
  const auto gid = GroupId(places_.group);
  if (!gid) {
    Warning(InstallError::SettingsRights, path, "grupa " + places_.group + " ne postoji");
    return;
  }
  // Changed through what was opened, never by path (its folder is root's).
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file.Valid() || ::fstat(file.Get(), &info) != 0) {
    Warning(InstallError::SettingsRights, path, SystemFailure(path));
    return;
  }
  // Each call is made only where the value differs, so a file that is already right needs no
  // privilege. The mask drops the file type: a regular file's 0100640 becomes 0640. The first
  // failure ends the condition, so errno belongs to it.
  if ((info.st_gid != *gid && ::fchown(file.Get(), static_cast<uid_t>(-1), *gid) != 0) ||
      ((info.st_mode & 07777) != kMachineSettingsMode && ::fchmod(file.Get(), kMachineSettingsMode) != 0)) {
    Warning(InstallError::SettingsRights, path, SystemFailure(path));
  }
}

void Installation::SetUpService() {
  // A till without a screen starts no tray link at log-in.
  const std::string autostart = places_.autostartDir + "/" + kTrayAutostartName;
  if (Exists(autostart)) {
    std::error_code error;
    if (fs::remove(autostart, error))
      reporter_.Note("Uklonjeno automatsko pokretanje Brovinte pri prijavi: " + autostart);
  }

  const bool systemFolder = places_.systemdUnitDir == kDefaultSystemdUnitDir;
  std::string unitPath = places_.systemdUnitDir + "/" + kServiceName;
  try {
    // The package's own unit serves an installation at the default places
    // as it is; anything else gets a unit of its own.
    const bool defaults = systemFolder && places_.root == kDefaultInstallRoot && places_.DefaultMachineSettings();
    const std::optional<std::string> packaged = defaults ? PackagedUnit() : std::nullopt;
    // Three cases: a unit already in the folder is used as it stands, whoever wrote it; else the
    // packaged one is linked from where it lies; else a new one is written from the template.
    if (!Exists(unitPath) && packaged) {
      unitPath = *packaged;
    } else if (!Exists(unitPath)) {
      std::error_code error;
      fs::create_directories(places_.systemdUnitDir, error);
      WriteFileAtomically(unitPath, BrovintaUnit(BrovintaUnitTemplate(), places_), 0644);
    }
    // Read back from the unit really in use, so the links follow its own WantedBy lines and not
    // the template's.
    const auto text = ReadWholeFile(unitPath);
    if (!text) throw InstallFileError(SystemFailure(unitPath));
    const std::vector<std::string> targets = WantedBy(*text);
    if (targets.empty()) throw InstallFileError(unitPath + ": nema [Install] WantedBy=");
    for (const std::string& target : targets) {
      // Makes the links that systemctl enable would make, for example multi-user.target.wants with
      // a link to the unit. Doing it by hand also works where systemd is not running, as in an
      // image.
      const fs::path wants = fs::path(places_.systemdUnitDir) / (target + ".wants");
      const fs::path link = wants / kServiceName;
      if (Exists(link.string())) continue;
      // The throwing overloads are used here on purpose of the handler below, which turns a
      // filesystem_error into the start-up warning.
      fs::create_directories(wants);
      fs::create_symlink(unitPath, link);
    }
  } catch (const std::exception& failure) {  // InstallFileError, ServiceUnitError, filesystem_error
    Warning(InstallError::StartUp, {}, failure.what());
    return;
  }

  // systemctl would act on the units systemd knows, not on those in this folder, so nothing is
  // reloaded or started.
  if (!systemFolder) {
    Warning(InstallError::StartUp, {},
            "servis je upisan i ukljucen u " + places_.systemdUnitDir + ", a systemd cita " + kDefaultSystemdUnitDir);
    return;
  }
  if (!SystemdRunning()) {
    Warning(InstallError::StartUp, {},
            "systemd ne radi na ovoj masini: servis je upisan i ukljucen, a pokrenuce ga systemd pri startu sistema");
    return;
  }
  // systemd has to reread its units before it can start a new one, so start is tried only after a
  // successful reload. Starting a service that is already active changes nothing.
  std::string failure = RunTool(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
  if (failure.empty()) failure = RunTool(QStringLiteral("systemctl"), {QStringLiteral("start"), QString(kServiceName)});
  if (!failure.empty()) Warning(InstallError::StartUp, {}, failure);
}

void Installation::SetUpAutostart() {
  // A till with a screen runs the tray link of the user's session; the
  // service would hold the printer's port.
  bool disabled = false;
  for (const std::string& target : WantedBy(BrovintaUnitTemplate())) {
    const std::string link = places_.systemdUnitDir + "/" + target + ".wants/" + kServiceName;
    std::error_code error;
    // Only a symbolic link is removed, which disables the service; a regular file of that name and
    // the unit itself stay.
    if (fs::is_symlink(fs::symlink_status(link, error)) && fs::remove(link, error)) disabled = true;
  }
  if (disabled) {
    reporter_.Note("Brovinta servis je iskljucen: na kasi sa ekranom Brovintu pokrece prijava korisnika");
    // Removing the links does not end a running service, so it is stopped as well, but only where
    // the folder is the one systemd reads. A failed stop leaves just a note.
    if (places_.systemdUnitDir == kDefaultSystemdUnitDir && SystemdRunning()) {
      if (const std::string failure =
              RunTool(QStringLiteral("systemctl"), {QStringLiteral("stop"), QString(kServiceName)});
          !failure.empty()) {
        reporter_.Note(failure);
      }
    }
  }

  const std::string path = places_.autostartDir + "/" + kTrayAutostartName;
  if (Exists(path)) return;
  try {
    std::error_code error;
    fs::create_directories(places_.autostartDir, error);
    WriteFileAtomically(path, TrayAutostartEntry(places_), 0644);
  } catch (const InstallFileError& failure) {
    // A warning, not a note as for the shortcuts: without this entry the tray link is not started
    // at log-in.
    Warning(InstallError::StartUp, {}, failure.what());
  }
}

}  // namespace kalvento
