/*
 * Collects a till's status, logs, settings, database values, folder listings and service output
 * into one compressed archive. Write first fills a Gathered in memory; a source run through Try
 * that fails with a std::exception leaves a note, and the work goes on. LINK.INI is read before
 * the database, because its text supplies the database path. The README is composed from the notes
 * once the gathering is over, and only then are the pieces streamed through a TarGzWriter to a
 * file or standard output. A std::exception in that last stage ends the run with 1.
 */
#include "SupportBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

#include "ChildProcess.h"
#include "KalventoVersion.h"
#include "MemIniFile.h"
#include "NoFollowFiles.h"
#include "P00_connection.h"
#include "ReplacingFile.h"
#include "StatusCommand.h"
#include "StatusFile.h"
#include "TarGzWriter.h"
#include "UniqueFd.h"
#include "WriteAll.h"

namespace kalvento {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Stamp(std::time_t moment, const char* format) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  // 64 bytes hold both formats used here, the longer of which gives 19 characters and a NUL. A
  // format that needs more must enlarge the array, since strftime leaves its content unspecified
  // when the result does not fit.
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string HostName() {
  // The buffer starts zeroed and gethostname is told one byte less, so a name cut short still ends
  // in NUL. Characters unfit for file and archive paths become '_': "kasa 1/a" gives "kasa_1_a".
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "till";
  std::string host = name;
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  }
  return host;
}

std::string ErrorText(const std::exception& failure) { return failure.what(); }

// The pieces of the bundle as they are gathered, and what could not be.
class Gathered {
 public:
  void Add(const std::string& name, std::string content, std::time_t modified) {
    files_.push_back({name, std::move(content), modified});
  }
  void Note(const std::string& text) { notes_.push_back(text); }
  // Runs `gather`; a failure becomes a note about `what`.
  void Try(const std::string& what, const std::function<void()>& gather) {
    // What `gather` added before it failed stays in the bundle beside the note. Only
    // std::exception is caught; anything else leaves Write.
    try {
      gather();
    } catch (const std::exception& failure) {
      Note(what + ": " + ErrorText(failure));
    }
  }
  struct File {
    std::string name;
    std::string content;
    std::time_t modified;
  };
  const std::vector<File>& Files() const { return files_; }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  std::vector<File> files_;
  std::vector<std::string> notes_;
};

// `path` split as (base, relative) below `root` when it lies there, else
// (its folder, its name): what is below the root follows no link at all,
// and anything else at least not in its last part.
std::pair<std::string, std::string> Split(const std::string& root, const std::string& path) {
  // The slash in the comparison keeps "/opt/kb/x" from counting as below "/opt/k", and the length
  // test refuses a bare "/opt/k/", which would leave no relative part. With that root,
  // "/opt/k/DataBase/a.fdb" gives ("/opt/k", "DataBase/a.fdb"), "/etc/a.conf" gives ("/etc",
  // "a.conf") and plain "a" gives (".", "a").
  if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size() + 1, root + "/") == 0) {
    return {root, path.substr(root.size() + 1)};
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Listing(const std::string& base, const std::string& relative) {
  std::size_t more = 0;
  const auto entries = ListBelow(base, relative, SupportBundle::kListingLimit, more);
  std::ostringstream text;
  text << "# " << base << "/" << relative << ": type (f file, d folder, l link, ? other), size, modified, name\n";
  for (const ListedEntry& entry : entries) {
    text << entry.type << " " << entry.size << " " << Stamp(entry.modified, "%Y-%m-%d %H:%M:%S") << " " << entry.name
         << "\n";
  }
  if (more > 0) text << "# and " << more << " more entries not listed\n";
  return text.str();
}

void AddLog(Gathered& bundle, const std::string& root, const std::string& name, std::uint64_t limit) {
  bundle.Try("Logs/" + name, [&] {
    const FileText log = ReadTailBelow(root, "Logs/" + name, limit);
    if (log.cut)
      bundle.Note("Logs/" + name + ": only its last " + std::to_string(log.text.size()) + " of " +
                  std::to_string(log.size) + " bytes");
    bundle.Add("logs/" + name, log.text, log.modified);
  });
}

std::string ProgramText(const ChildProcess::Result& run) {
  std::string text = run.output;
  if (!run.errors.empty()) text += "\n--- standard error ---\n" + run.errors;
  if (run.timedOut) text += "\n--- killed after " + std::to_string(SupportBundle::kProgramLimit.count()) + " s ---\n";
  return text;
}

void GatherDatabase(Gathered& bundle, const MachineSettings& machine, const std::string& root,
                    const std::string& linkIni, std::string& versions) {
  // An empty linkIni, as when LINK.INI could not be read, ends in the default path below the root.
  const MemIniFile ini = MemIniFile::FromText(linkIni);
  std::string dbPath = ini.ReadString("Osnovno", "DbPath", "");
  if (dbPath.empty()) dbPath = root + "/DataBase/Brovinta.fdb";
  if (!IsServerPath(dbPath)) {
    // The file must be reachable without a link before Firebird opens it.
    const auto [base, relative] = Split(root, dbPath);
    ReadTailBelow(base, relative, 0);
  }
  const std::string confDir = FirebirdConfDirOf(root);
  struct stat info {};
  const bool haveConf = ::stat((confDir + "/firebird.conf").c_str(), &info) == 0;
  TFormConnection connection(ConnectionSettings::FromMachine(machine, dbPath, haveConf ? confDir : std::string()));
  SqlQuery query(connection);
  std::string rows = "# vle_key = vle_value\n";
  std::string dbVersion = "(none)";
  // NULL is written as "<null>" so that it can be told from an empty value. dbVersion stays
  // "(none)" when there is no DB_Version row.
  for (const SqlRow& row : query.SelectAll("select vle_key, vle_value from vle order by vle_key")) {
    rows += row.Text(0) + " = " + (row.IsNull(1) ? std::string("<null>") : row.Text(1)) + "\n";
    if (row.Text(0) == "DB_Version") dbVersion = row.Text(1);
  }
  bundle.Add("database-vle.txt", rows, std::time(nullptr));
  // `versions` belongs to Write, which adds it after this function returns or throws, so a failure
  // of the engine query below loses neither this line nor the rows already added.
  versions += "database " + dbPath + ": DB_Version " + dbVersion + "\n";
  if (const auto engine = query.SelectFirst("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database")) {
    versions += "Firebird engine " + engine->Text(0) + "\n";
  }
}

}  // namespace

// The text before the first '=' is trimmed, lowered and searched for the words at any position:
// "DbPassword = abc" gives the key "dbpassword", matches "pass" and comes out as "DbPassword
// =****". A value that contains '=' itself is replaced whole, as the cut is at the first one.
std::string MaskSecrets(const std::string& iniText) {
  static const char* const kSecretWords[] = {"pass", "pwd", "secret", "token", "credential", "sifra", "lozinka"};
  std::string out;
  std::istringstream in(iniText);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    const std::string key = Lower(Trimmed(line.substr(0, equals == std::string::npos ? 0 : equals)));
    const bool entry = equals != std::string::npos && !key.empty() && key[0] != ';' && key[0] != '#' && key[0] != '[';
    bool secret = false;
    for (const char* word : kSecretWords) secret = secret || (entry && key.find(word) != std::string::npos);
    if (secret) {
      // Trimmed also drops the \r of a CRLF line, so "Token=\r" is reported as (empty) and not as
      // a masked value.
      const bool empty = Trimmed(line.substr(equals + 1)).empty();
      out += line.substr(0, equals + 1) + (empty ? "(empty)" : "****") + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

SupportBundle::SupportBundle(MachineSettings machine, std::string startedLock)
    : machine_(std::move(machine)), startedLock_(std::move(startedLock)) {}

std::string SupportBundle::DefaultName() {
  return "kalvento-support-" + HostName() + "-" + Stamp(std::time(nullptr), "%Y%m%d-%H%M%S") + ".tar.gz";
}

int SupportBundle::Write(std::string file, std::ostream& out, std::ostream& errors) const {
  const std::time_t now = std::time(nullptr);
  const std::string root = machine_.Kalvento("Local_Install_Dir");
  const std::string remote = machine_.Kalvento("Remote_Exch_Lnk");
  Gathered bundle;

  // The status, as a technician would see it on the till.
  bundle.Try("Brovinta --status", [&] {
    std::ostringstream status;
    const int verdict = StatusCommand(machine_, startedLock_).Run(false, status);
    bundle.Add("status.txt", status.str() + "\n(exit status " + std::to_string(verdict) + ")\n", now);
  });
  bundle.Try("Logs/" + std::string(StatusFile::kFileName), [&] {
    const FileText status = ReadWholeBelow(root, std::string("Logs/") + StatusFile::kFileName, kSettingsLimit);
    bundle.Add(StatusFile::kFileName, status.text, status.modified);
  });

  AddLog(bundle, root, "LINK_log.txt", kLogLimit);
  AddLog(bundle, root, "FP550_log.txt", kLogLimit);
  bundle.Try("Logs/FP550_trace.txt", [&] {
    FileText trace{};
    try {
      trace = ReadTailBelow(root, "Logs/FP550_trace.txt", kTraceLimit);
    } catch (const std::system_error& failure) {
      // Only a missing trace is an ordinary case with its own note; another error goes on to the
      // surrounding Try, which notes it. The return below leaves this lambda, not Write.
      if (failure.code().value() != ENOENT) throw;
      bundle.Note("Logs/FP550_trace.txt: none (the trace is off: [Printer] Trace=1 switches it on)");
      return;
    }
    // A trace that just moved on to a new part: the newest of the old one too.
    if (trace.text.size() < kTraceLimit / 2) {
      try {
        // The older part gets only what the current one leaves of the limit: with 300 KiB in hand
        // of 2048, at most 1748 KiB more, so that both together stay within kTraceLimit.
        const FileText old = ReadTailBelow(root, "Logs/FP550_trace.old.txt", kTraceLimit - trace.text.size());
        bundle.Add("logs/FP550_trace.old.txt", old.text, old.modified);
      } catch (const std::system_error&) {
        // There is no older part.
      }
    }
    if (trace.cut) bundle.Note("Logs/FP550_trace.txt: only its last " + std::to_string(trace.text.size()) + " bytes");
    bundle.Add("logs/FP550_trace.txt", trace.text, trace.modified);
  });

  // Settings, with every secret masked.
  bundle.Try("machine settings " + machine_.Path(), [&] {
    // The empty root makes Split give the file's folder and its bare name, so "settings/" +
    // relative has a single slash, as the folder entries at the end of Write expect.
    const auto [base, relative] = Split("", machine_.Path());
    const FileText conf = ReadWholeBelow(base, relative, kSettingsLimit);
    bundle.Add("settings/" + relative, MaskSecrets(conf.text), conf.modified);
  });
  std::string linkIni;
  bundle.Try("Appl/LINK.INI", [&] {
    const FileText ini = ReadWholeBelow(root, "Appl/LINK.INI", kSettingsLimit);
    // The unmasked text stays in memory for GatherDatabase, which needs DbPath; the bundle gets
    // the masked copy.
    linkIni = ini.text;
    bundle.Add("settings/LINK.INI", MaskSecrets(ini.text), ini.modified);
  });
  bundle.Try("Appl/Version.ini", [&] {
    const FileText ini = ReadWholeBelow(root, "Appl/Version.ini", kSettingsLimit);
    bundle.Add("settings/Version.ini", MaskSecrets(ini.text), ini.modified);
  });

  // Versions and the database's key/value rows.
  std::string versions = "Brovinta " + std::string(kKalventoVersion) + "\n";
  bundle.Try("database", [&] { GatherDatabase(bundle, machine_, root, linkIni, versions); });
  // Outside the Try, so the program's version is in the bundle even when the database could not be
  // read.
  bundle.Add("versions.txt", versions, now);

  // The exchange folders: names, sizes and times only.
  const std::string exchangeBase = remote.empty() ? root : remote;
  // A remote exchange root holds To_FP and From_FP directly; without one they lie under Exch/Lnk/
  // of the installation.
  const std::string exchangeBelow = remote.empty() ? "Exch/Lnk/" : "";
  bundle.Try("inbound folder", [&] { bundle.Add("inbound.txt", Listing(exchangeBase, exchangeBelow + "To_FP"), now); });
  bundle.Try("answer folder",
             [&] { bundle.Add("answers.txt", Listing(exchangeBase, exchangeBelow + "From_FP"), now); });

  // The service, where systemd runs.
  struct stat info {};
  // This directory exists only on a system booted with systemd (sd_booted makes the same test), so
  // elsewhere neither program is started.
  if (::stat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode)) {
    const auto status =
        ChildProcess::Run({"/usr/bin/systemctl", "status", "--no-pager", "--full", "brovinta"}, kProgramLimit);
    // Only a failed start becomes a note. The exit code is not looked at: systemctl status ends
    // non-zero for a stopped unit, and its text is wanted then too.
    if (status.started) bundle.Add("systemctl-status.txt", ProgramText(status), now);
    else bundle.Note("systemctl status brovinta: " + status.failure);
    const auto journal = ChildProcess::Run(
        {"/usr/bin/journalctl", "-u", "brovinta", "-n", "2000", "--no-pager", "-o", "short-iso"}, kProgramLimit);
    if (journal.started) bundle.Add("journal.txt", ProgramText(journal), now);
    else bundle.Note("journalctl -u brovinta: " + journal.failure);
  } else {
    bundle.Note("systemd does not run here: no systemctl status, no journal");
  }

  // README first in the archive: what it is and what is missing.
  std::ostringstream readme;
  readme << "Kalvento support bundle\n"
         << "made " << Stamp(now, "%Y-%m-%d %H:%M:%S") << " on " << HostName() << " by uid " << ::getuid()
         << " with Brovinta " << kKalventoVersion << "\n"
         << "installation " << root << ", machine settings " << machine_.Path() << "\n"
         << "Passwords and secrets in the settings are masked as ****; folder listings hold no file's content.\n";
  readme << "\nNot in the bundle, or only in part:\n";
  if (bundle.Notes().empty()) readme << "  nothing\n";
  for (const std::string& note : bundle.Notes()) readme << "  " << note << "\n";

  const std::string folder = "kalvento-support-" + HostName() + "-" + Stamp(now, "%Y%m%d-%H%M%S");
  if (file.empty()) file = DefaultName();
  try {
    std::unique_ptr<ReplacingFile> target;
    TarGzWriter::Sink sink;
    if (file == "-") {
      sink = [](std::string_view bytes) {
        if (!WriteAll(STDOUT_FILENO, bytes)) throw std::system_error(errno, std::generic_category(), "standard output");
      };
    } else {
      target = std::make_unique<ReplacingFile>(file, 0600);
      sink = [&target](std::string_view bytes) { target->Write(bytes); };
    }
    TarGzWriter tar(sink);
    tar.AddFolder(folder, now);
    tar.AddFile(folder + "/README.txt", readme.str(), now);
    std::set<std::string> folders;
    for (const auto& piece : bundle.Files()) {
      const std::size_t slash = piece.name.find('/');
      // insert().second is true only the first time, so "logs" gets one folder entry, ahead of its
      // first file. Only the part before the first slash is handled, so piece names must not nest
      // deeper.
      if (slash != std::string::npos && folders.insert(piece.name.substr(0, slash)).second) {
        tar.AddFolder(folder + "/" + piece.name.substr(0, slash), now);
      }
      tar.AddFile(folder + "/" + piece.name, piece.content, piece.modified);
    }
    tar.Finish();
    // Commit must follow Finish, which writes the gzip trailer. An exception before this line
    // skips it, so an unfinished archive is not committed.
    if (target) target->Commit();
  } catch (const std::exception& failure) {
    errors << "Brovinta: the support bundle cannot be written: " << failure.what() << std::endl;
    return 1;
  }
  // With "-" the archive itself went to standard output, where a file name after it could end up
  // in the same stream.
  if (file != "-") out << file << "\n";
  return 0;
}

}  // namespace kalvento
