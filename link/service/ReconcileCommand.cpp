/*
 * Runs one day's reconciliation as a command: it opens the database from the machine settings,
 * takes the named day or looks up the open one, and turns ReconcileDay's outcome into text and an
 * exit status. An exception on the way becomes one line on `errors` and status 2.
 */
#include "ReconcileCommand.h"

#include <filesystem>
#include <ostream>

#include "DayReconciliation.h"
#include "P00_connection.h"
#include "P00_inilink.h"

namespace kalvento {

int RunReconcile(const MachineSettings& machine, const std::string& zetId, std::ostream& out, std::ostream& errors) {
  try {
    const IniLink ini(machine);
    const std::string confDir = FirebirdConfDirOf(machine.Kalvento("Local_Install_Dir"));
    std::error_code ignored;
    // The configuration folder is passed on only when it holds firebird.conf; with the error_code
    // overload a failed lookup counts as absent instead of throwing.
    TFormConnection connection(ConnectionSettings::FromMachine(
        machine, ini.DbPath(), std::filesystem::exists(confDir + "/firebird.conf", ignored) ? confDir : std::string()));
    std::string day = zetId;
    if (day.empty()) {
      const auto open = SqlQuery(connection).SelectFirst("select zet_id from zets where dtm_tran is null");
      if (!open) {
        errors << "Brovinta: nema otvorenog dana u bazi" << std::endl;
        return 2;
      }
      day = open->Text(0);
    }
    const BooksOutcome outcome = ReconcileDay(connection, day);
    out << outcome.Summary() << "\n";
    if (!outcome.Agrees()) out << outcome.Note() << "\n";
    out << BooksFileText(outcome);
    out.flush();
    return outcome.Agrees() ? 0 : 1;
  } catch (const std::exception& failure) {
    errors << "Brovinta: " << failure.what() << std::endl;
    return 2;
  }
}

}  // namespace kalvento
