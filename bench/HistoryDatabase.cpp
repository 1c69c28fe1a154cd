/*
 * Fills a Firebird database with made-up receipts and keeps it on disk, so the slow fill runs only
 * when no matching file exists. The shape becomes a SQL script, and that script hashed together
 * with the schema text becomes the file name. On a miss, a copy of the clean database is filled
 * under a temporary name by isql and renamed at the end. Only the final name counts as a hit.
 */
#include "HistoryDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace kalvento::bench {
namespace {

namespace fs = std::filesystem;

// Binary mode passes the bytes through unconverted, so the cache key follows the exact content of
// the file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string GenerationScript(const HistoryShape& shape) {
  std::ostringstream sql;
  sql << "set term ^ ;\n"
         "execute block as\n"
         "  declare variable d integer = 1;\n"
         "  declare variable r integer;\n"
         "  declare variable l integer;\n"
         "  declare variable lines integer;\n"
         "  declare variable receipts integer;\n"
         "  declare variable bon bigint = 0;\n"
         "  declare variable zet varchar(12);\n"
         "  declare variable dte varchar(10);\n"
         "  declare variable closing varchar(23);\n"
         "  declare variable art varchar(20);\n"
         "  declare variable iznos numeric(15,2);\n"
         "  declare variable total numeric(15,2);\n"
         "  declare variable storno varchar(1);\n"
         "  declare variable card varchar(20);\n"
         "begin\n"
         "  while (d <= "
      << shape.closedDays + 1
      << ") do\n"
         "  begin\n"
         "    zet = lpad(cast(d as varchar(12)), 6, '0');\n"
         "    dte = cast(dateadd(d day to date '2008-05-01') as varchar(10));\n"
         "    if (d <= "
      << shape.closedDays << ") then begin closing = dte || ' 21:30:00'; receipts = " << shape.receiptsPerClosedDay
      << "; end\n"
         "    else begin closing = null; receipts = "
      << shape.receiptsToday
      << "; end\n"
         "    insert into zets (zet_id, trm_id, dtm_tran) values (:zet, '003', :closing);\n"
         "    r = 1;\n"
         "    while (r <= receipts) do\n"
         "    begin\n"
         "      bon = bon + 1;\n"
         "      lines = 3 + iif(mod(r, 3) = 0, 1, 0);\n"
         "      total = 0;\n"
         "      l = 1;\n"
         "      while (l <= lines) do\n"
         "      begin\n"
         "        art = 'A' || lpad(cast(mod(bon * 7 + l * 131, 2000) as varchar(5)), 5, '0');\n"
         "        storno = iif(mod(bon + l, 20) = 0, 'D', 'N');\n"
         "        iznos = mod(bon + l, 50) * 1.25 + 0.5;\n"
         "        insert into sales values (:zet, '003', :dte || ' 10:00:00:000', :closing, :bon, 'Ana', :art,\n"
         "          mod(:l, 3), 'Artikal ' || :art, 1.000, :iznos, :iznos, 0, :storno, null);\n"
         "        if (storno = 'N') then total = total + iznos;\n"
         "        l = l + 1;\n"
         "      end\n"
         "      card = iif(mod(bon, 10) = 0, 'CARD' || bon, null);\n"
         "      insert into payments values (:zet, '003', :dte || ' 10:00:01:000', :closing, :bon, 'Ana',\n"
         "        :total, 0, iif(:card is null, :total, 0), 0, iif(:card is null, 0, :total), 0, 0, 0,\n"
         "        :card, :lines, 'N', iif(mod(:bon, 97) = 0, 'D', 'N'));\n"
         "      r = r + 1;\n"
         "    end\n"
         "    if (closing is not null) then\n"
         "      update zets set end_bon_id = :bon, br_bonova = :receipts, fp_iznos = 0 where zet_id = :zet;\n"
         "    d = d + 1;\n"
         "  end\n"
         "  insert into vle (vle_key, vle_value) values ('BonID', '0');\n"
         "end^\n"
         "set term ; ^\n"
         "commit;\n";
  return sql.str();
}

std::string CachedHistoryDatabase(const std::string& cacheDir, const HistoryShape& shape) {
  const std::string script = GenerationScript(shape);
  const std::size_t key = std::hash<std::string>{}(ReadFile(KALVENTO_SCHEMA) + script);
  char name[64];
  std::snprintf(name, sizeof name, "history-%016zx.fdb", key);
  const fs::path database = fs::path(cacheDir) / name;
  // Existence is enough of a test, because a file gets this name only after a complete fill.
  if (fs::exists(database)) return database.string();

  fs::create_directories(cacheDir);
  // Kept in the same folder as the final file, so the closing rename stays within one file system.
  const fs::path partial = fs::path(cacheDir) / (std::string(name) + ".filling");
  const fs::path scriptFile = fs::path(cacheDir) / (std::string(name) + ".sql");
  // Overwriting discards what an interrupted or failed fill left behind.
  fs::copy_file(KALVENTO_CLEAN_DATABASE, partial, fs::copy_options::overwrite_existing);
  // The copy can inherit a read-only mode from its source, and isql has to write to it.
  fs::permissions(partial, fs::perms::owner_write, fs::perm_options::add);
  // The unnamed stream closes at the end of this statement, so the script is flushed before isql
  // reads it.
  std::ofstream(scriptFile) << script;
  std::fprintf(stderr, "Filling %s (once; kept for later runs) ...\n", database.c_str());
  const auto start = std::chrono::steady_clock::now();
  const std::string command =
      std::string(KALVENTO_ISQL) + " -q -bail -user SYSDBA -i '" + scriptFile.string() + "' '" + partial.string() + "'";
  // With -bail isql stops at the first error and exits non-zero. The throw then skips the rename,
  // so the next call starts again from a clean copy.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("isql failed: " + command);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "Filled in %.0f s\n", seconds);
  fs::rename(partial, database);
  return database.string();
}

}  // namespace kalvento::bench
