// A link in a temporary folder for the day close and the exports: an
// embedded copy of the clean database, LINK.INI of a throw-away installation,
// and the simulated printer on a pseudo-terminal.
//
// Helpers seed archived rows the way receipts leave them, read the answer
// folder and read files back independently of the code that wrote them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "LinkContext.h"
#include "P32_zets.h"
#include "ScriptedOperator.h"
#include "SimulatorFixture.h"
#include "TempInstall.h"
#include "TtySerialLine.h"

namespace kalvento::testing {

// One archived sale line; the defaults make a plain one.
struct Sale {
  std::string zetId{};
  std::string dtmZet{};  // empty: null (open day)
  long long bonId = 1;
  std::string artId = "100";
  std::string naziv = "Hleb";
  std::string kolicina = "1.000";
  std::string cena = "10.00";
  std::string iznos = "10.00";
  std::string storno = "N";
  std::string taxId = "0";
};

// One archived payment record.
struct Payment {
  std::string zetId{};
  std::string dtmZet{};
  long long bonId = 1;
  std::string iznos = "10.00";
  std::string kusur = "0.00";
  std::vector<std::string> pay = {"10.00", "0.00", "0.00", "0.00", "0.00", "0.00"};  // pay_1..pay_6
  std::string cardId{};                                                              // empty: null
  std::string storno = "N";
};

class ZetsFixture : public DatabaseFixture {
 protected:
  ZetsFixture() {
    auto presenter = std::make_unique<ScriptedOperator>();
    shown_ = presenter.get();
    context_ = std::make_unique<LinkContext>(install_.Machine(), std::move(presenter), line_, clock_);
    Ini().WriteIniValue("Osnovno", "TerminalNo", "003");
    std::filesystem::create_directories(AnswerDir());
    zets_ = std::make_unique<TFormZets>(Connection(), Ini(), context_->FP(), "CP1250", clock_);
  }

  TFormZets& Zets() { return *zets_; }
  // Reopens the database connection (to see what another process changed in
  // the schema) and builds the form anew on it.
  void ReopenDatabase() {
    zets_.reset();
    Reopen();
    zets_ = std::make_unique<TFormZets>(Connection(), Ini(), context_->FP(), "CP1250", clock_);
  }
  IniLink& Ini() { return context_->Ini(); }
  TFormFP& FP() { return context_->FP(); }
  ScriptedOperator& Shown() { return *shown_; }
  test::SimulatedPrinter& Printer() { return printer_; }
  std::string AnswerDir() { return Ini().GetFromFPDir(); }
  std::string Answer(const std::string& name) { return AnswerDir() + "/" + name; }

  void Set(const std::string& section, const std::string& key, const std::string& value) {
    Ini().WriteIniValue(section, key, value);
  }

  // The names in the answer folder, sorted.
  std::vector<std::string> AnswerFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AnswerDir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void ClearAnswers() {
    for (const auto& entry : std::filesystem::directory_iterator(AnswerDir())) std::filesystem::remove(entry.path());
  }

  void Exec(const std::string& sql, const SqlParams& params = {}) {
    SqlQuery query(Connection());
    query.Exec(sql, params);
  }

  void Insert(const Sale& s) {
    Exec(
        "insert into sales (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, art_id, tax_id, plu_naziv,"
        " kolicina, cena, iznos, prc_popust, ind_storno, fp_command)"
        " values (?, '003', '2009-03-14 10:00:00:000', ?, ?, 'Ana', ?, ?, ?, ?, ?, ?, 0, ?, null)",
        {s.zetId, SqlValue::TextOrNull(s.dtmZet), s.bonId, s.artId, s.taxId, s.naziv, *Currency::Parse(s.kolicina),
         *Currency::Parse(s.cena), *Currency::Parse(s.iznos), s.storno});
  }

  void Insert(const Payment& p) {
    SqlParams params = {p.zetId, SqlValue::TextOrNull(p.dtmZet), p.bonId, *Currency::Parse(p.iznos),
                        *Currency::Parse(p.kusur)};
    for (const std::string& amount : p.pay) params.emplace_back(*Currency::Parse(amount));
    params.push_back(SqlValue::TextOrNull(p.cardId));
    params.emplace_back(p.storno);
    Exec(
        "insert into payments (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, iznos, kusur, pay_1, pay_2,"
        " pay_3, pay_4, pay_5, pay_6, card_id, items_no, ind_popust, ind_storno)"
        " values (?, '003', '2009-03-14 10:00:01:000', ?, ?, 'Ana', ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'N', ?)",
        params);
  }

  // A day closed at `closingTime` (figures are of no interest here).
  void InsertClosedDay(const std::string& zetId, const std::string& closingTime) {
    Exec(
        "insert into zets (zet_id, trm_id, dtm_tran, end_bon_id, br_bonova, br_stavki, fp_iznos)"
        " values (?, '003', ?, 0, 0, 0, 0)",
        {zetId, closingTime});
  }

  // The rows of `sql` as lines of "|"-joined values ("<null>" for null).
  std::vector<std::string> Rows(const std::string& sql, const SqlParams& params = {}) {
    std::vector<std::string> rows;
    SqlQuery query(Connection());
    query.Open(sql, params);
    while (query.Next()) {
      std::string line;
      for (int i = 0; i < query.Row().ColumnCount(); ++i) {
        if (i > 0) line += "|";
        line += query.Row().IsNull(i) ? "<null>" : query.Row().Text(i);
      }
      rows.push_back(line);
    }
    return rows;
  }

  // A file's lines, split at CR LF; fails the test when a line lacks its CR
  // LF (the last one included).
  static std::vector<std::string> CrLfLines(const std::string& path) {
    const std::string text = TempInstall::ReadFile(path);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << path << ": line without CR LF at byte " << at;
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // One CSV line split into its values: plain values run to the next comma;
  // a value in double quotes may hold commas and blanks ("" is one quote).
  static std::vector<std::string> CsvValues(const std::string& line) {
    std::vector<std::string> values;
    std::string value;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          value += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          value += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        values.push_back(value);
        value.clear();
      } else {
        value += c;
      }
    }
    values.push_back(value);
    return values;
  }

  // A DBF file read by python3's dbfread: one line per record, the field
  // names first, values joined by "|" (None for an empty numeric field).
  static std::vector<std::string> DbfRecords(const std::string& path) {
    const std::string script =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
        "print('|'.join(f.name + ':' + f.type + str(f.length) + '.' + str(f.decimal_count) for f in t.fields))\n"
        "for r in t:\n"
        "    print('|'.join(str(v) for v in r.values()))\n";
    TempFolder scratch;
    std::ofstream(scratch / "read.py") << script;
    const ProcessResult result =
        RunShell(std::string(KALVENTO_PYTHON3) + " '" + (scratch / "read.py") + "' '" + path + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < result.output.size()) {
      const std::size_t end = result.output.find('\n', at);
      lines.push_back(result.output.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }

 private:
  TempInstall install_;
  test::SimulatedPrinter printer_;
  TtySerialLine line_{printer_.Device()};
  FixedClock clock_{LocalTime{2009, 3, 14, 21, 30, 5, 0}};
  std::unique_ptr<LinkContext> context_;
  ScriptedOperator* shown_ = nullptr;
  std::unique_ptr<TFormZets> zets_;
};

}  // namespace kalvento::testing
