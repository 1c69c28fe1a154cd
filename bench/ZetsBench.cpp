// The day close and the day exports on a year of history: about 300 closed
// days (1 000 000 sales rows) and an open day of 5 000 receipts.
//
//   RecordZetClose           the database part of the close of the open day
//   ExportDay/<format>       ZA, ZB and ZC of the closed day in one format
//   ExportZA/<format>        the ZA file alone
//   IsqlFloor/ZA             the same day's ZA query written to a file by
//                            isql-fb (process start included): the engine's
//                            own floor for the ZA file
//   IsqlFloor/Day            the ZA, ZB and ZC queries in one isql-fb run:
//                            the floor for ExportDay
//
// Each iteration of RecordZetClose closes the day on a fresh copy of the
// cached database (the copy is not timed). Run from the release build.
//
// --history_days=N (default 300) builds the history with N closed days
// instead, so that runs on different histories show what the history costs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HistoryDatabase.h"
#include "MachineSettings.h"
#include "P00_connection.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "P32_zets.h"
#include "TtySerialLine.h"

namespace kalvento::bench {
namespace {

namespace fs = std::filesystem;

ConnectionSettings SettingsOf(const std::string& path) {
  ConnectionSettings settings;
  settings.dbPath = path;
  settings.firebirdConfDir = KALVENTO_FIREBIRD_CONF_DIR;
  return settings;
}

void CopyDatabase(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

ZReport SomeZReport() {
  ZReport report;
  report.total = Currency::FromHundredths(1234567);
  report.taxGroups[0] = report.total;
  return report;
}

// The printer is not used by these operations; the object only has to exist.
class SilentOperator final : public FPOperator {
 public:
  void PaperOut() override {}
  void CommunicationLost() override {}
  void ShowText(const std::string&) override {}
};

// A link installation in the work folder with its settings and a closed day.
class ExportBench {
 public:
  ExportBench(const std::string& history, const std::string& work)
      : work_(work),
        database_(work + "/closed.fdb"),
        machineFile_(WriteMachineSettings(work)),
        ini_(MachineSettings(machineFile_)),
        line_(work + "/no-printer"),
        port_(line_),
        fp_(port_, operator_, terminate_) {
    CopyDatabase(history, database_);
    connection_ = std::make_unique<TFormConnection>(SettingsOf(database_));
    zets_ = std::make_unique<TFormZets>(*connection_, ini_, fp_);
    fs::create_directories(ini_.GetFromFPDir());
    ini_.WriteIniValue("Osnovno", "TerminalNo", "003");
    ini_.WriteIniValue("Osnovno", "ExportType", "STD");
    ini_.WriteIniValue("Tesorina", "ExportCC", "N");
    zets_->RecordZetClose(kTodayClosingTime, SomeZReport());
  }

  void Run(benchmark::State& state, const std::string& format, bool zaOnly) {
    ini_.WriteIniValue("Osnovno", "ExportFormat", format);
    for (auto _ : state) {
      if (zaOnly) {
        zets_->ExportQuery("select * from sales where dtm_zet = ? and ind_storno = ? order by art_id",
                           {kTodayClosingTime, "N"}, "ZA0031.xml");
      } else {
        zets_->ExportZetAnalytics(kTodayClosingTime);
      }
      state.PauseTiming();
      for (const auto& entry : fs::directory_iterator(ini_.GetFromFPDir())) fs::remove(entry.path());
      state.ResumeTiming();
    }
    state.counters["ZA_rows"] =
        static_cast<double>(Count("select count(*) from sales where dtm_zet = ? and ind_storno = 'N'"));
    state.counters["ZB_rows"] = static_cast<double>(Count("select count(*) from payments where dtm_zet = ?"));
  }

  // The ZA query (or the whole day's three) by isql-fb into a file, with
  // the day's closing time as text.
  void RunIsql(benchmark::State& state, bool wholeDay) {
    const std::string script = work_ + "/za.sql";
    const std::string output = work_ + "/za.out";
    std::ofstream sql(script);
    sql << "set heading off;\nset list off;\n"
        << "select * from sales where dtm_zet = '" << kTodayClosingTime << "' and ind_storno = 'N' order by art_id;\n";
    if (wholeDay) {
      sql << "select * from payments where dtm_zet = '" << kTodayClosingTime << "';\n"
          << "select * from zets where dtm_tran = '" << kTodayClosingTime << "';\n";
    }
    sql.close();
    const std::string command =
        std::string(KALVENTO_ISQL) + " -q -user SYSDBA -i '" + script + "' -o '" + output + "' '" + database_ + "'";
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
      if (std::system(command.c_str()) != 0) state.SkipWithError("isql failed");
      state.PauseTiming();
      bytes = fs::file_size(output);
      fs::remove(output);  // isql appends to an output file
      state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
  }

 private:
  static std::string WriteMachineSettings(const std::string& work) {
    const std::string file = work + "/kalvento.conf";
    std::ofstream(file) << "[Kalvento]\nLocal_Install_Dir=" << work << "/inst\n";
    return file;
  }

  long long Count(const char* sql) {
    SqlQuery query(*connection_);
    return query.SelectFirst(sql, {kTodayClosingTime})->Int(0);
  }

  std::string work_;
  std::string database_;
  std::string machineFile_;
  IniLink ini_;
  TtySerialLine line_;
  PrinterPort port_;
  SilentOperator operator_;
  TerminateRequest terminate_;
  TFormFP fp_;
  std::unique_ptr<TFormConnection> connection_;
  std::unique_ptr<TFormZets> zets_;
};

void RecordZetCloseBench(benchmark::State& state, const std::string& history, const std::string& work) {
  const std::string database = work + "/close.fdb";
  long long stamped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CopyDatabase(history, database);
    {
      TFormConnection connection(SettingsOf(database));
      TFormZets zets(connection, "003");
      state.ResumeTiming();
      zets.RecordZetClose(kTodayClosingTime, SomeZReport());
      state.PauseTiming();
      SqlQuery query(connection);
      stamped = query.SelectFirst("select count(*) from sales where dtm_zet = ?", {kTodayClosingTime})->Int(0);
    }
    state.ResumeTiming();
  }
  state.counters["day_sales_rows"] = static_cast<double>(stamped);
}

}  // namespace
}  // namespace kalvento::bench

int main(int argc, char** argv) {
  using namespace kalvento::bench;
  QCoreApplication application(argc, argv);
  ::setenv("FIREBIRD", KALVENTO_FIREBIRD_CONF_DIR, 1);  // isql-fb shares the files with this process
  benchmark::Initialize(&argc, argv);
  HistoryShape shape;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--history_days=", 0) == 0) shape.closedDays = std::atoi(argument.c_str() + 15);
  }

  const std::string cache = KALVENTO_BENCH_CACHE_DIR;
  const std::string history = CachedHistoryDatabase(cache, shape);
  const std::string work = cache + "/work";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);

  benchmark::RegisterBenchmark("RecordZetClose",
                               [&](benchmark::State& state) { RecordZetCloseBench(state, history, work); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);

  ExportBench exports(history, work);
  for (const bool zaOnly : {true, false}) {
    for (const char* format : {"XML", "CSV", "TXT", "DBF"}) {
      benchmark::RegisterBenchmark(
          (std::string(zaOnly ? "ExportZA/" : "ExportDay/") + format).c_str(),
          [&exports, format, zaOnly](benchmark::State& state) { exports.Run(state, format, zaOnly); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0);
    }
  }
  for (const bool wholeDay : {false, true}) {
    benchmark::RegisterBenchmark(wholeDay ? "IsqlFloor/Day" : "IsqlFloor/ZA",
                                 [&exports, wholeDay](benchmark::State& state) { exports.RunIsql(state, wholeDay); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(work);
  return 0;
}
