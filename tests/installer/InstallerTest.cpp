// Postavljac as a program on a throw-away machine: what a first installation
// lays out, what a second one keeps, and how each failure ends.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "InstallerRig.h"
#include "KalventoVersion.h"
#include "MemIniFile.h"
#include "NamedMutex.h"

namespace kalvento::installer_test {
namespace {

namespace fs = std::filesystem;

// The closing line the tests expect together with exit status 0.
constexpr char kSuccess[] = "Osnovna Kalvento instalacija uspesno zavrsena !";
// The closing line of a run that did not finish completely: the tests expect it both with status
// 2, where warnings were given but the work went on, and with status 1, where the installation
// stopped.
constexpr char kIncomplete[] = "!!! Osnovna instalacija nije kompletno zavrsena !!!";

// Turns the group's name into its number, because GroupOf() is compared with a gid. The group has
// to exist on the machine that runs the tests.
gid_t TestGid() { return ::getgrnam(TestGroup().c_str())->gr_gid; }

std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  return MemIniFile(path).ReadString(section, key, "<none>");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Follows one complete run and then checks its results by area: machine settings, databases,
// settings files, permissions and start entries. The later checks read files that exist only after
// a successful run, hence the ASSERT on the status.
TEST(InstallerTest, AFirstInstallationOfATillWithAScreenLaysOutEverything) {
  InstallerRig machine;
  const auto result = machine.Run({"--yes", "--kind", "desktop", "--desktop", "--menu"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.LastLine(), kSuccess);
  const std::string& root = machine.Root();

  // Machine settings: the root, exactly, under both names; readable by the group only.
  EXPECT_EQ(IniValue(machine.Conf(), "Kalvento", "Local_Install_Dir"), root);
  EXPECT_EQ(IniValue(machine.Conf(), "Kalvento", "STORE_Install_Dir"), root);
  EXPECT_EQ(ModeOf(machine.Conf()), 0640);
  EXPECT_EQ(GroupOf(machine.Conf()), TestGid());

  // The installed databases must equal the clean copies byte for byte, which can be checked here
  // because no program has opened them yet. Mode 0660 lets the group write and shuts out everybody
  // else.
  for (const char* name : {"Brovinta.fdb", "Tesorina.fdb", "Skladorix.fdb", "Kvadrilo.fdb"}) {
    EXPECT_EQ(ReadFile(root + "/DataBase/" + name), ReadFile(root + "/Other/DB_Clear/" + name)) << name;
    EXPECT_EQ(ModeOf(root + "/DataBase/" + name), 0660) << name;
  }
  // LINK.INI is left out of this list because the installer changes it after copying; it is
  // checked by single keys below.
  for (const char* name : {"KASA.INI", "STORE.INI", "STARTER.INI", "CUBE.INI", "FTP.INI"}) {
    EXPECT_EQ(ReadFile(root + "/Appl/" + name), ReadFile(root + "/Other/INI_Default/" + name)) << name;
  }
  // The default LINK.INI, pointed at this installation's database.
  const std::string linkIni = root + "/Appl/LINK.INI";
  // DbPath must hold this machine's root, while the two keys after it must still have the values
  // of the default file.
  EXPECT_EQ(IniValue(linkIni, "Osnovno", "DbPath"), root + "/DataBase/Brovinta.fdb");
  EXPECT_EQ(IniValue(linkIni, "Portovi", "FP"), "COM1");
  EXPECT_EQ(IniValue(linkIni, "Tesorina", "ExtraABCR"), "N,N,N,N");

  // Folders the programs write into: group read/write, setgid; the rest group-readable.
  for (const char* folder : {"Appl", "DataBase", "Logs", "Exch", "Exch/Lnk/To_FP", "Exch/Lnk/From_FP"}) {
    const std::string path = root + "/" + folder;
    ASSERT_TRUE(fs::is_directory(path)) << folder;
    // The mask 07077 drops the owner's bits and keeps the special, group and other bits. A folder
    // with 02770 gives 02070 and passes; 02775 gives 02075 and fails because others could read it.
    EXPECT_EQ(ModeOf(path) & 07077, 02070) << folder;
    EXPECT_EQ(GroupOf(path), TestGid()) << folder;
  }
  // The empty name stands for the installation root itself.
  for (const char* folder : {"", "/Run", "/Other", "/Other/DB_Clear"}) {
    // Looks at the group's three bits alone: read and enter, but no write. 0755 gives 050 and
    // passes, 0775 gives 070 and fails.
    EXPECT_EQ(ModeOf(root + folder) & 00070, 00050) << folder;
    EXPECT_EQ(GroupOf(root + folder), TestGid()) << folder;
  }

  // The launcher's shortcuts and the tray link's autostart entry; no service.
  for (const std::string& folder : {machine.DesktopDir(), machine.ApplicationsDir()}) {
    const std::string shortcut = ReadFile(folder + "/kalvento-pokretalnik.desktop");
    // The line break at the end of the searched text pins the end of the Exec line, so an added
    // argument would fail the test. The env prefix hands the launcher the path of this machine's
    // settings file.
    EXPECT_TRUE(Contains(shortcut, "Exec=env KALVENTO_CONF=" + machine.Conf() + " " + root + "/Run/Pokretalnik\n"))
        << shortcut;
  }
  EXPECT_TRUE(Contains(ReadFile(machine.AutostartDir() + "/kalvento-brovinta.desktop"), root + "/Run/Brovinta\n"));
  // A till with a screen starts the link through the autostart entry, so not even the folder for
  // units may appear.
  EXPECT_FALSE(fs::exists(machine.SystemdDir()));
}

// Passes --desktop and --menu on purpose: for a headless till the kind outweighs these wishes, and
// no shortcut folder may be created.
TEST(InstallerTest, ATillWithoutAScreenGetsTheServiceEnabledAndNoShortcuts) {
  InstallerRig machine;
  const auto result = machine.Run({"--yes", "--kind", "headless", "--desktop", "--menu"});
  // No systemd reads the test's unit folder: the unit is there, enabled,
  // and the installation says it is not complete (warning 6).
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_TRUE(Contains(result.output, "GRESKA 6: Neuspelo podesavanje pokretanja Brovinte !")) << result.output;
  EXPECT_EQ(result.LastLine(), kIncomplete);

  const std::string unit = machine.SystemdDir() + "/brovinta.service";
  const std::string text = ReadFile(unit);
  // The line breaks on both sides make this a check of the whole line, so neither another prefix
  // nor further arguments would pass.
  EXPECT_TRUE(Contains(text, "\nExecStart=" + machine.Root() + "/Run/Brovinta --headless\n")) << text;
  EXPECT_TRUE(Contains(text, "\nEnvironment=KALVENTO_CONF=" + machine.Conf() + "\n")) << text;
  // The unit has to carry the paths of this installation; neither of these two fixed locations may
  // be left in its text.
  EXPECT_FALSE(Contains(text, "/opt/kalvento")) << text;
  EXPECT_FALSE(Contains(text, "/etc/kalvento/")) << text;
  const std::string wants = machine.SystemdDir() + "/multi-user.target.wants/brovinta.service";
  // The unit counts as enabled through this link in the folder of the multi-user target.
  // is_symlink() looks at the link itself, and the next check requires it to name the unit by its
  // full path.
  ASSERT_TRUE(fs::is_symlink(wants));
  EXPECT_EQ(fs::read_symlink(wants).string(), unit);

  EXPECT_FALSE(fs::exists(machine.DesktopDir()));
  EXPECT_FALSE(fs::exists(machine.ApplicationsDir()));
  EXPECT_FALSE(fs::exists(machine.AutostartDir() + "/kalvento-brovinta.desktop"));
}

// Goes from headless to desktop and back on one machine. After each change exactly one of the two
// ways to start the link may remain, otherwise it would be started twice or not at all.
TEST(InstallerTest, ChangingTheKindSwitchesHowTheLinkStarts) {
  InstallerRig machine;
  const std::string wants = machine.SystemdDir() + "/multi-user.target.wants/brovinta.service";
  const std::string autostart = machine.AutostartDir() + "/kalvento-brovinta.desktop";
  // Status 2 is the expected end here, since a headless run in this rig gives warning 6 although
  // the unit is enabled.
  ASSERT_EQ(machine.Run({"--yes", "--kind", "headless"}).status, 2);
  ASSERT_TRUE(fs::is_symlink(wants));

  const auto desktop = machine.Run({"--yes", "--kind", "desktop"});
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  // symlink_status() does not follow the link. A plain exists(wants) would also be false for a
  // link whose target is gone, and would hide a link left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(wants)));
  EXPECT_TRUE(fs::exists(autostart));

  EXPECT_EQ(machine.Run({"--yes", "--kind", "headless"}).status, 2);
  EXPECT_TRUE(fs::is_symlink(wants));
  EXPECT_FALSE(fs::exists(autostart));
}

// Repeating the same command must leave the whole machine folder as it was. Both kinds are tried
// because they write different start entries, and each gets a machine of its own.
TEST(InstallerTest, ASecondRunWithoutWishesChangesNothing) {
  for (const char* kind : {"desktop", "headless"}) {
    SCOPED_TRACE(kind);
    InstallerRig machine;
    const auto first = machine.Run({"--yes", "--kind", kind, "--desktop", "--menu"});
    // Accepts 0 for the desktop and 2 for the headless till; status 1 would mean that the first
    // run stopped, which leaves nothing useful to compare.
    ASSERT_NE(first.status, 1) << first.output;
    const auto before = Snapshot(machine.Folder());
    const auto second = machine.Run({"--yes", "--kind", kind, "--desktop", "--menu"});
    // A headless till must give its warning again on the second run, so the status is compared
    // with the first one instead of with 0.
    EXPECT_EQ(second.status, first.status) << second.output;
    EXPECT_EQ(Snapshot(machine.Folder()), before);
  }
}

// Marks the database with a row and LINK.INI with a changed key, then runs the installer three
// times: without wishes, with new databases, with new settings. Each wish may reset its own mark
// and no other.
TEST(InstallerTest, DatabasesAndSettingsAreKeptUnlessNewOnesAreWished) {
  InstallerRig machine;
  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop"}).status, 0);
  const std::string db = machine.Root() + "/DataBase/Brovinta.fdb";
  const std::string linkIni = machine.Root() + "/Appl/LINK.INI";
  // The clean database has no such row, so its count later tells the used database (1) from a
  // fresh copy (0).
  const auto insert = testing::RunIsql(db, "insert into vle (vle_key, vle_value) values ('TestSale', '42'); commit;");
  ASSERT_EQ(insert.status, 0) << insert.output;
  MemIniFile edited(linkIni);
  edited.WriteString("Osnovno", "TerminalNo", "07");
  // The change has to reach the disk before the installer runs, because the installer is a
  // separate program that reads the file.
  ASSERT_TRUE(edited.WriteBack());
  // Asks the database again at each call, so the same check works before and after the file is
  // replaced.
  const auto testSale = [&] {
    std::string count =
        testing::RunIsql(db, "set heading off; select count(*) from vle where vle_key = 'TestSale';").output;
    // isql surrounds the number with blanks and line breaks; without them the result can be
    // compared as plain "1" or "0".
    count.erase(std::remove_if(count.begin(), count.end(), ::isspace), count.end());
    return count;
  };
  // Makes sure the mark is really there, otherwise the "0" expected later would prove nothing.
  ASSERT_EQ(testSale(), "1");

  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop"}).status, 0);
  EXPECT_EQ(testSale(), "1");
  EXPECT_EQ(IniValue(linkIni, "Osnovno", "TerminalNo"), "07");

  // Replaces the databases alone: the row is gone, while the terminal number set by hand stays
  // "07".
  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop", "--new-databases"}).status, 0);
  EXPECT_EQ(testSale(), "0");
  EXPECT_EQ(IniValue(linkIni, "Osnovno", "TerminalNo"), "07");

  // Now the settings are replaced too, and the terminal number falls back to "000", the value of
  // the default file.
  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop", "--new-settings"}).status, 0);
  EXPECT_EQ(IniValue(linkIni, "Osnovno", "TerminalNo"), "000");
}

// A database that a running link has open must not be replaced. The refusal is fatal, and it has
// to come before any file is touched.
TEST(InstallerTest, NewDatabasesAreRefusedWhileTheLinkRuns) {
  InstallerRig machine;
  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop"}).status, 0);
  const auto before = Snapshot(machine.Folder());
  ::setenv("KALVENTO_LOCK_DIR", machine.LockDir().c_str(), 1);
  {
    // Holding this mutex makes the test look like a running link to the installer. The inner block
    // keeps it held during the run and releases it before the final comparison.
    const NamedMutex link("BrovintaStarted");
    ASSERT_TRUE(link.Owned());
    const auto result = machine.Run({"--yes", "--kind", "desktop", "--new-databases"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "GRESKA 12: Brovinta radi i koristi bazu !!!")) << result.output;
  }
  ::unsetenv("KALVENTO_LOCK_DIR");
  auto after = Snapshot(machine.Folder());
  // The lock folder and the lock file come from the test's own mutex, not from the installer, so
  // they are taken out before the two snapshots are compared.
  after.erase(machine.LockDir());
  after.erase(machine.LockDir() + "/BrovintaStarted.lock");
  EXPECT_EQ(after, before);
}

// Each missing clean database ends the installation with its own error, after
// the machine settings and the shortcuts were written and the databases
// before it were copied; the settings files, which come later, are not.
TEST(InstallerTest, AMissingCleanDatabaseIsFatalAfterTheSettingsAndShortcuts) {
  // The order of the rows matters: it is the order in which the installer copies the databases,
  // and the loop below relies on it.
  const struct {
    const char* database;
    const char* message;
  } kCases[] = {
      {"Brovinta.fdb", "GRESKA 7: Ne postoji Brovinta.fdb baza !!!"},
      {"Tesorina.fdb", "GRESKA 8: Ne postoji Tesorina.fdb baza !!!"},
      {"Skladorix.fdb", "GRESKA 9: Ne postoji Skladorix.fdb baza !!!"},
      {"Kvadrilo.fdb", "GRESKA 10: Ne postoji Kvadrilo.fdb baza !!!"},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.database);
    InstallerRig machine;
    // Each case starts from a new machine with a single clean database removed, so the databases
    // before it can still be copied.
    fs::remove(machine.Root() + "/Other/DB_Clear/" + c.database);
    const auto result = machine.Run({"--yes", "--kind", "desktop", "--desktop", "--menu"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, c.message)) << result.output;
    EXPECT_TRUE(Contains(result.output, "\n    Instalacija ce biti prekinuta !")) << result.output;
    EXPECT_EQ(result.LastLine(), kIncomplete);
    // The settings and shortcuts belong to the steps before the copying, so they must be there
    // even though the run failed.
    EXPECT_EQ(IniValue(machine.Conf(), "Kalvento", "Local_Install_Dir"), machine.Root());
    EXPECT_TRUE(fs::exists(machine.DesktopDir() + "/kalvento-pokretalnik.desktop"));
    EXPECT_TRUE(fs::exists(machine.ApplicationsDir() + "/kalvento-pokretalnik.desktop"));
    // For Skladorix.fdb, with i = 2, this expects Brovinta.fdb and Tesorina.fdb in place; for the
    // first database there is nothing to check.
    for (std::size_t before = 0; before < i; ++before) {
      EXPECT_TRUE(fs::exists(machine.Root() + "/DataBase/" + kCases[before].database));
    }
    // The settings files and the autostart entry come after the databases, so their folders must
    // not even have been created.
    EXPECT_FALSE(fs::exists(machine.Root() + "/Appl"));
    EXPECT_FALSE(fs::exists(machine.AutostartDir()));
  }
}

// The missing path is two levels deep, so the last check also catches an installer that creates
// the parent folder before it gives up.
TEST(InstallerTest, AMissingRootIsFatalAndChangesNothing) {
  InstallerRig machine;
  const std::string missing = machine.Place("nowhere/kalvento");
  const auto result = machine.Run({"--yes", "--kind", "desktop", "--root", missing});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "GRESKA 2: Ne postoji " + missing + " direktorijum !!!\n")) << result.output;
  EXPECT_FALSE(fs::exists(machine.Conf()));
  EXPECT_FALSE(fs::exists(machine.Place("nowhere")));
}

// Starts from a file that has one of the two installation keys with an old value and lacks the
// other, along with a comment and foreign sections.
TEST(InstallerTest, AnExistingMachineSettingsFileKeepsItsOtherSectionsAndKeys) {
  InstallerRig machine;
  WriteFile(machine.Conf(),
            "; the shop's own notes\n"
            "[Kalvento]\n"
            "Remote_Exch_Lnk=/srv/exchange\n"
            "Local_Install_Dir=/old/place\n"
            "AnsiCodePage=CP1250\n"
            "[Ports]\n"
            "COM1=/dev/serial/by-id/usb-FTDI-port0\n"
            "[Database]\n"
            "User=SYSDBA\n"
            "Password=tajna\n");
  ::chmod(machine.Conf().c_str(), 0644);
  ASSERT_EQ(machine.Run({"--yes", "--kind", "desktop"}).status, 0);
  // Compares the whole file, so order and comment count as well. Local_Install_Dir gets its new
  // value in its old place; STORE_Install_Dir was missing and is added at the end of its section,
  // before [Ports]. The file was 0644 before the run, so the mode checked last was tightened by
  // the installer.
  EXPECT_EQ(ReadFile(machine.Conf()),
            "; the shop's own notes\n"
            "[Kalvento]\n"
            "Remote_Exch_Lnk=/srv/exchange\n"
            "Local_Install_Dir=" +
                machine.Root() +
                "\n"
                "AnsiCodePage=CP1250\n"
                "STORE_Install_Dir=" +
                machine.Root() +
                "\n"
                "[Ports]\n"
                "COM1=/dev/serial/by-id/usb-FTDI-port0\n"
                "[Database]\n"
                "User=SYSDBA\n"
                "Password=tajna\n");
  // It holds the database password: the group reads it, nobody else.
  EXPECT_EQ(ModeOf(machine.Conf()), 0640);
}

// Programs and shortcuts build their paths from this value, so different spellings of one folder
// must end as the same text.
TEST(InstallerTest, TheRootIsWrittenAsAPlainAbsolutePath) {
  InstallerRig machine;
  // In the second spelling "./" falls away, "Run/.." cancels itself and the slashes at the end are
  // dropped, which leaves Folder()/kalvento, the same as Root().
  for (const std::string& given : {machine.Root() + "/", machine.Folder() + "/./Run/../kalvento//"}) {
    const auto result = machine.Run({"--yes", "--kind", "desktop", "--root", given});
    ASSERT_EQ(result.status, 0) << given << ": " << result.output;
    EXPECT_EQ(IniValue(machine.Conf(), "Kalvento", "Local_Install_Dir"), machine.Root()) << given;
    EXPECT_EQ(IniValue(machine.Conf(), "Kalvento", "STORE_Install_Dir"), machine.Root()) << given;
  }
}

// Checks two rules after each kind of installation: nothing in the machine folder may be writable
// by others, and four data folders may give others no access at all.
TEST(InstallerTest, NothingInstalledIsWritableByOthersNorTheShopsDataReadable) {
  InstallerRig machine;
  // What a producer left world-writable before the installation is closed too.
  WriteFile(machine.Root() + "/Exch/Lnk/To_FP/ABC_1.csv", "1001,0,Hleb,45.00,1\r\nKRAJBONA,,,,\r\n");
  fs::permissions(machine.Root() + "/Exch/Lnk/To_FP/ABC_1.csv", fs::perms(0666));
  // The program folder is opened to everyone beforehand, so the run has to take rights away and
  // not merely create new files with the proper mode.
  fs::permissions(machine.Root() + "/Run", fs::perms(0777));
  for (const char* kind : {"desktop", "headless"}) {
    ASSERT_NE(machine.Run({"--yes", "--kind", kind, "--desktop", "--menu"}).status, 1);
    for (const auto& entry : fs::recursive_directory_iterator(machine.Folder())) {
      // The mode bits of a link do not control access on Linux; those of its target do.
      if (entry.is_symlink()) continue;
      EXPECT_EQ(ModeOf(entry.path().string()) & S_IWOTH, 0u) << entry.path() << " after " << kind;
    }
    for (const char* folder : {"Appl", "DataBase", "Exch", "Logs"}) {
      const std::string top = machine.Root() + "/" + folder;
      // The iterator below yields what is inside the folder but not the folder itself, so the
      // folder is checked separately.
      EXPECT_EQ(ModeOf(top) & S_IRWXO, 0u) << top << " after " << kind;
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (entry.is_symlink()) continue;
        EXPECT_EQ(ModeOf(entry.path().string()) & S_IRWXO, 0u) << entry.path() << " after " << kind;
      }
    }
  }
  // The file began as 0666: the others lose their access, while the group keeps reading and
  // writing.
  EXPECT_EQ(ModeOf(machine.Root() + "/Exch/Lnk/To_FP/ABC_1.csv"), 0660);
  // The mask leaves special bits out of the comparison. From 0777 the folder must come down to
  // 0755, so group and others can run programs but not change them.
  EXPECT_EQ(ModeOf(machine.Root() + "/Run") & 0777, 0755);
}

// The name contains spaces and an exclamation mark, so no such group can be made. This is a
// warning, not a fatal error: status 2, with the remaining steps still carried out.
TEST(InstallerTest, AGroupThatCannotBeMadeLeavesTheTreeAsItWasWithWarning4) {
  InstallerRig machine;
  RunOptions options;
  options.environment["KALVENTO_GROUP"] = "Not A Group!";
  const auto result = machine.Run({"--yes", "--kind", "desktop"}, options);
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_TRUE(
      Contains(result.output, "GRESKA 4: Neuspelo dodeljivanje prava na " + machine.Root() + " direktorijumu !"))
      << result.output;
  // Warning 5 follows from the same cause and is recognised by its number alone.
  EXPECT_TRUE(Contains(result.output, "GRESKA 5: ")) << result.output;
  EXPECT_EQ(result.LastLine(), kIncomplete);
  // Everything else was done.
  EXPECT_TRUE(fs::exists(machine.Root() + "/Appl/LINK.INI"));
  EXPECT_TRUE(fs::exists(machine.AutostartDir() + "/kalvento-brovinta.desktop"));
}

// The check for rights has to come before the first write, so the refused run must leave the
// snapshot unchanged.
TEST(InstallerTest, WithoutRootRightsItSaysSoBeforeChangingAnything) {
  // Only root may start a program under another user id, so without it the test is skipped instead
  // of failing.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the installer as another user";
  InstallerRig machine;
  // The machine's own places belong to root; the user may pass through.
  RunOptions options;
  // The other user must be able to reach and execute the installer, so a copy meant for anyone is
  // started.
  options.program = machine.ProgramCopyForAnyone();
  options.user = std::make_pair(uid_t{65534}, gid_t{65534});
  // Created before the snapshot is taken, so the folder does not show up as a change. It exists,
  // and the refusal must therefore come from the missing rights.
  fs::create_directories(machine.Place("etc"));
  const auto before = Snapshot(machine.Folder());
  const auto result = machine.Run({"--yes", "--kind", "headless"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output,
                       "GRESKA 11: Da bi ste uspesno instalirali Kalvento morate imati root prava !\n"
                       "    Bez njih nije moguc upis u " +
                           machine.Place("etc") + ", " + machine.Root()))
      << result.output;
  // Checked apart from the text above because the message may name other places between the root
  // and the unit folder.
  EXPECT_TRUE(Contains(result.output, machine.SystemdDir())) << result.output;
  EXPECT_EQ(Snapshot(machine.Folder()), before);
}

// These runs end while the command line is read. They share one machine, so the last check covers
// all of them: none may have written the machine settings.
TEST(InstallerTest, CommandLineMistakesAndQuestions) {
  InstallerRig machine;
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } kCases[] = {
      {{"--version"}, 0, std::string("Postavljac ") + kKalventoVersion + "\n"},
      {{"--yes", "--kind", "tablet"}, 1, "Postavljac: --kind: \"tablet\" nije ni desktop ni headless\n"},
      {{"--yes", "--nonsense"}, 1, "Postavljac: nepoznata opcija \"--nonsense\"\n"},
      {{"--yes", "--root"}, 1, "Postavljac: --root: nedostaje vrednost\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.back());
    const auto result = machine.Run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // Compares the beginning alone, so the installer may print more after the expected line.
    EXPECT_TRUE(result.output.starts_with(c.output)) << result.output;
  }
  EXPECT_FALSE(fs::exists(machine.Conf()));
}

TEST(InstallerTest, WithoutDialogsAnUnclearMachineNeedsTheKindNamed) {
  InstallerRig machine;
  RunOptions options;
  // X forwarded into a text session: this machine may be either kind of till.
  options.environment = {{"DISPLAY", ":9"}, {"XDG_SESSION_TYPE", "tty"}};
  // No --kind is given, and --yes rules out asking. With the display and session type above
  // pointing in different directions, the installer has to stop instead of choosing a kind by
  // itself.
  const auto result = machine.Run({"--yes"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "GRESKA: Morate izabrati operativni sistem !")) << result.output;
  EXPECT_FALSE(fs::exists(machine.Conf()));
}

}  // namespace
}  // namespace kalvento::installer_test
