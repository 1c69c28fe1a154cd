// The installer's pieces on their own: preselection, command line, modes,
// desktop entries, the service unit, group names and the closing text; and
// the files the build makes for it (default settings, family databases).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "CommandLine.h"
#include "DesktopEntries.h"
#include "InstallChoices.h"
#include "Installation.h"
#include "InstallerRig.h"
#include "MemIniFile.h"
#include "P00_inilink.h"
#include "ServiceUnit.h"
#include "StarterDefaults.h"
#include "TreeRights.h"

namespace kalvento::installer_test {
namespace {

namespace fs = std::filesystem;

TEST(InstallPiecesTest, TheKindIsPreselectedFromWhatTheMachineHas) {
  const struct {
    // The variables the reader will report; one missing here counts as unset.
    std::map<std::string, std::string> environment;
    // Tips the balance when the session tells nothing: an empty environment or a bare tty gives
    // Headless without a display manager and Desktop with one.
    bool displayManager;
    // None means that neither kind is preselected: a tty session with a display such as
    // localhost:10.0, the form ssh gives a forwarded one, points both ways.
    InstallKind expected;
  } kCases[] = {
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, false, InstallKind::Desktop},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false, InstallKind::Desktop},
      {{{"DISPLAY", ":0"}}, false, InstallKind::Desktop},
      {{{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", "localhost:10.0"}}, false, InstallKind::None},
      {{{"XDG_SESSION_TYPE", "tty"}}, false, InstallKind::Headless},
      {{}, false, InstallKind::Headless},
      // sudo and package scripts lose the session: the machine decides.
      {{}, true, InstallKind::Desktop},
      {{{"XDG_SESSION_TYPE", "tty"}}, true, InstallKind::Desktop},
  };
  for (const auto& c : kCases) {
    const EnvironmentReader environment = [&](const std::string& name) {
      const auto found = c.environment.find(name);
      // An unset variable reads as an empty string, so PreselectKind can't tell the two apart.
      return found == c.environment.end() ? std::string() : found->second;
    };
    EXPECT_EQ(PreselectKind(environment, c.displayManager), c.expected)
        << ::testing::PrintToString(c.environment) << " display manager " << c.displayManager;
  }
}

TEST(InstallPiecesTest, CommandLineOptions) {
  // Covers both spellings of a value: joined with = for the root, and as the following argument
  // for the kind.
  const CommandLine line = ParseCommandLine(
      {"--root=/srv/kasa", "--kind", "headless", "--desktop", "--menu", "--new-databases", "--new-settings", "--yes"});
  EXPECT_EQ(line.root, "/srv/kasa");
  EXPECT_EQ(line.kind, InstallKind::Headless);
  EXPECT_TRUE(line.desktop && line.menu && line.newDatabases && line.newSettings && line.yes);
  EXPECT_FALSE(line.version || line.help);

  const CommandLine none = ParseCommandLine({});
  EXPECT_EQ(none.root, "");
  // kind is optional, so a missing choice stays distinct from each real kind.
  EXPECT_FALSE(none.kind.has_value());
  EXPECT_FALSE(none.desktop || none.menu || none.newDatabases || none.newSettings || none.yes);

  // In turn: a missing value, an empty value, an unknown kind, a short option and a bare word.
  // Each has to throw instead of being ignored.
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{"--root"}, {"--root="}, {"--kind=ekran"}, {"-y"}, {"install"}}) {
    EXPECT_THROW(ParseCommandLine(wrong), CommandLineError) << wrong.front();
  }
}

TEST(InstallPiecesTest, TreeModesNeverLeaveAnythingWritableByOthers) {
  const struct {
    // For writable entries the rows show the old mode making no difference: folders of 0755, 0700
    // and 0777 all become 02770.
    mode_t current;
    bool folder;
    bool writable;
    // The leading 2 is the setgid bit, which makes new files in a folder take the folder's group.
    // It is added to writable folders; a read-only folder keeps it if it had it (02777 becomes
    // 02755) but does not gain it (0755 stays). A plain file of 0600 becomes 0640, so that the
    // group can read it.
    mode_t expected;
  } kCases[] = {
      {0755, true, true, 02770},  // Appl, DataBase, Exch, Logs: nothing for others
      {0700, true, true, 02770},   {0777, true, true, 02770},  {0755, true, false, 0755},  // Run, Other
      {02777, true, false, 02755}, {0644, false, true, 0660},  // a database, a settings file
      {0600, false, true, 0660},   {0666, false, true, 0660},  {0755, false, false, 0755},  // a program
      {0777, false, false, 0755},  {0600, false, false, 0640},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TreeMode(c.current, c.folder, c.writable), c.expected)
        << std::oct << c.current << (c.folder ? " folder" : " file") << (c.writable ? " writable" : "");
  }
}

TEST(InstallPiecesTest, GroupNamesGroupaddWouldAccept) {
  // A name may start with a letter or an underscore; digits and hyphens are fine further on.
  for (const char* good : {"kalvento", "_kasa", "kasa-1", "k2_b"}) EXPECT_TRUE(ValidGroupName(good)) << good;
  for (const char* bad :
       {"", "Kalvento", "1kasa", "-kasa", "kasa grupa", "kasa!", "k/asa", "a-name-that-is-longer-than-thirty-two"}) {
    // The last bad name has 37 characters, over the limit of 32; the others fail on being empty,
    // on a capital, on their first character or on a character that is not allowed.
    EXPECT_FALSE(ValidGroupName(bad)) << bad;
  }
}

TEST(InstallPiecesTest, ExecArgumentsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    std::string argument;
    std::string expected;
  } kCases[] = {
      {"/opt/kalvento/Run/Pokretalnik", "/opt/kalvento/Run/Pokretalnik"},
      {"/srv/moja kasa/Run/Pokretalnik", "\"/srv/moja kasa/Run/Pokretalnik\""},
      {"/srv/$HOME/a\"b", "\"/srv/\\$HOME/a\\\"b\""},
      {"/srv/a\\b", "\"/srv/a\\\\b\""},
      {"", "\"\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(QuoteExecArgument(c.argument), c.expected) << c.argument;
}

TEST(InstallPiecesTest, DesktopEntriesNameTheSettingsFileOnlyWhenItIsNotTheDefault) {
  InstallPlaces places;
  places.root = "/opt/kalvento";
  places.machineSettings = "/etc/kalvento/kalvento.conf";
  // The newlines at both ends pin the whole line, so an env prefix in front of the program would
  // fail.
  EXPECT_NE(LauncherShortcut(places).find("\nExec=/opt/kalvento/Run/Pokretalnik\n"), std::string::npos);
  EXPECT_NE(TrayAutostartEntry(places).find("\nExec=/opt/kalvento/Run/Brovinta\n"), std::string::npos);

  // A root with both a space and a percent sign, to separate quoting from percent doubling.
  places.root = "/srv/100% kasa";
  places.machineSettings = "/srv/conf/kalvento.conf";
  const std::string shortcut = LauncherShortcut(places);
  // In Exec a percent sign starts a field code, so a literal one is doubled. The program's path is
  // quoted for its space, while the settings path needs no quotes.
  EXPECT_NE(shortcut.find("\nExec=env KALVENTO_CONF=/srv/conf/kalvento.conf \"/srv/100%% kasa/Run/Pokretalnik\"\n"),
            std::string::npos)
      << shortcut;
  // Path is a plain string and not a command line: neither quotes nor doubled percent signs.
  EXPECT_NE(shortcut.find("\nPath=/srv/100% kasa/Run\n"), std::string::npos) << shortcut;
  EXPECT_TRUE(shortcut.starts_with("[Desktop Entry]\nType=Application\n"));
}

TEST(InstallPiecesTest, TheUnitIsTheShippedOneMovedToTheInstallation) {
  // The template built into the installer must equal the unit file in the source tree byte for
  // byte, or the two would drift apart.
  EXPECT_EQ(BrovintaUnitTemplate(), ReadFile(KALVENTO_UNIT_SOURCE));

  const std::string unitTemplate =
      "Documentation=file:///opt/kalvento/docs/OPERATIONS.md\n"
      "Environment=KALVENTO_CONF=/etc/kalvento/kalvento.conf\n"
      "ExecStart=/opt/kalvento/Run/Brovinta --headless\n"
      "ReadWritePaths=/opt/kalvento/DataBase /opt/kalvento/Logs\n"
      "# an installation root /opt/kalvento (the default) and /opt/kalvento2 stay apart\n"
      "[Install]\n"
      "WantedBy=multi-user.target graphical.target\n";
  InstallPlaces places;
  // systemd reads % as the start of a specifier, so the root's percent sign has to come out
  // doubled in the unit.
  places.root = "/srv/kasa%1";
  places.machineSettings = "/srv/etc/k.conf";
  // The root is replaced only as a whole path: /opt/kalvento/Logs moves, while /opt/kalvento2
  // stays although it begins with the same letters. The settings file is replaced by its own path,
  // independently of the root.
  EXPECT_EQ(BrovintaUnit(unitTemplate, places),
            "Documentation=file:///srv/kasa%%1/docs/OPERATIONS.md\n"
            "Environment=KALVENTO_CONF=/srv/etc/k.conf\n"
            "ExecStart=/srv/kasa%%1/Run/Brovinta --headless\n"
            "ReadWritePaths=/srv/kasa%%1/DataBase /srv/kasa%%1/Logs\n"
            "# an installation root /srv/kasa%%1 (the default) and /opt/kalvento2 stay apart\n"
            "[Install]\n"
            "WantedBy=multi-user.target graphical.target\n");
  EXPECT_EQ(WantedBy(unitTemplate), (std::vector<std::string>{"multi-user.target", "graphical.target"}));
  // WantedBy counts only in the [Install] section; under [Service] it yields nothing.
  EXPECT_EQ(WantedBy("[Service]\nWantedBy=nothing.target\n"), std::vector<std::string>{});

  // A space would split ExecStart and the ReadWritePaths list, and a line break would start a new
  // unit line. Such roots are refused, not escaped.
  for (const char* root : {"/srv/moja kasa", "/srv/a\"b", "/srv/a\\b", "/srv/a\nb"}) {
    places.root = root;
    EXPECT_THROW(BrovintaUnit(unitTemplate, places), ServiceUnitError) << root;
  }
}

TEST(InstallPiecesTest, ClosingTextAndExitStatus) {
  const struct {
    // First the error that stopped the installation, if there was one, then the list of lesser
    // errors that let it go on.
    InstallOutcome outcome;
    // A stopping error gives 1 even when lesser ones are listed too, as in the last row; lesser
    // ones alone give 2. Both share the same closing text, so only the status tells them apart.
    int status;
    const char* text;
  } kCases[] = {
      {{}, 0, "Osnovna Kalvento instalacija uspesno zavrsena !"},
      {{std::nullopt, {InstallError::FirebirdDriver}}, 2, "!!! Osnovna instalacija nije kompletno zavrsena !!!"},
      {{InstallError::BrovintaDb, {}}, 1, "!!! Osnovna instalacija nije kompletno zavrsena !!!"},
      {{InstallError::KvadriloDb, {InstallError::StartUp}}, 1, "!!! Osnovna instalacija nije kompletno zavrsena !!!"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.outcome.ExitStatus(), c.status);
    EXPECT_EQ(c.outcome.ClosingText(), c.text);
  }
}

// LINK.INI is what the link writes from nothing, on the default root.
TEST(InstallPiecesTest, TheDefaultLinkIniHoldsEveryKeyTheLinkWrites) {
  testing::TempFolder folder;
  // Makes the temporary folder the installation root, so the link writes its Appl/LINK.INI there.
  WriteFile(folder / "kalvento.conf", "[Kalvento]\nLocal_Install_Dir=" + folder.Path() + "\n");
  { const IniLink link{MachineSettings(folder / "kalvento.conf")}; }
  // Read after the block above has ended and the link object is gone, so its file is on disk.
  MemIniFile expected(folder / "Appl/LINK.INI");
  // The link wrote a path below the temporary folder; the shipped file names the default root, so
  // this one key is set to it before comparing.
  expected.WriteString("Osnovno", "DbPath", "/opt/kalvento/DataBase/Brovinta.fdb");
  const std::string shipped = ReadFile(std::string(KALVENTO_OTHER_DIR) + "/INI_Default/LINK.INI");
  EXPECT_EQ(shipped, expected.ToText());
  // Pins the first lines literally, so a change that altered the link and the shipped file alike
  // would still be noticed.
  EXPECT_TRUE(shipped.starts_with("[Osnovno]\nTerminalNo=000\nDbPath=/opt/kalvento/DataBase/Brovinta.fdb\n"))
      << shipped;
}

TEST(InstallPiecesTest, TheDefaultStarterIniAndTheOtherSettingsFiles) {
  const std::string folder = std::string(KALVENTO_OTHER_DIR) + "/INI_Default/";
  // Compares the whole file, so the order of the keys, the empty entries and the blank lines
  // between sections count as well.
  EXPECT_EQ(ReadFile(folder + "STARTER.INI"),
            "[Osnovno]\nTerminalNo=000\n\n"
            "[Titles]\nTitle1=Startuj LINK\nTitle2=Startuj KASU\nTitle3=Startuj STORE\n"
            "Title4=\nTitle5=\nTitle6=\nTitle7=\nTitle8=\nTitle9=\n\n"
            "[Programs]\nProgram1=Brovinta\nProgram2=Tesorina\nProgram3=Skladorix\n"
            "Program4=\nProgram5=\nProgram6=\nProgram7=\nProgram8=\nProgram9=\n");
  for (const char* name : {"KASA.INI", "STORE.INI", "CUBE.INI", "FTP.INI"}) {
    EXPECT_EQ(ReadFile(folder + name), "[Osnovno]\nTerminalNo=000\n") << name;
  }
}

TEST(InstallPiecesTest, TheFamilyDatabasesAreValidEmptyFirebirdDatabases) {
  for (const char* name : {"Tesorina.fdb", "Skladorix.fdb", "Kvadrilo.fdb"}) {
    // Works on a copy, because Firebird may write to a database file merely on connecting, and the
    // build's files must stay as they are.
    testing::TempFolder folder;
    const std::string copy = folder / name;
    fs::copy_file(std::string(KALVENTO_OTHER_DIR) + "/DB_Clear/" + name, copy);
    // copy_file takes over the permissions of its source; a read-only original would give a copy
    // that can't be opened for writing.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    const auto result =
        testing::RunIsql(copy,
                         "set heading off; select mon$sql_dialect, (select count(*) from rdb$relations where "
                         "coalesce(rdb$system_flag, 0) = 0) from mon$database;");
    ASSERT_EQ(result.status, 0) << name << ": " << result.output;
    std::string values = result.output;
    // isql pads its columns with blanks and line breaks. Without them the dialect 3 and the table
    // count 0 run together as \"30\".
    values.erase(std::remove_if(values.begin(), values.end(), ::isspace), values.end());
    EXPECT_EQ(values, "30") << name << ": dialect 3, no tables of its own";
  }
}

}  // namespace
}  // namespace kalvento::installer_test
