// OlderCurrentTables: gives a database the current tables curr_abc,
// curr_sales and curr_payments as the releases before their views had them:
// plain tables, each holding the rows its view showed. For tests of the
// start-up upgrade (SchemaUpgrade) on a shop's older database.
//
//   RevertToOlderCurrentTables(connection);  // the views and their tables gone
//   UpgradeSchema(connection);               // the views again, the rows kept
//   CurrentRowsText(connection);             // every row of the three, as text
//   RunIsql(path, OlderCurrentTablesScript());  // the same from another process
//
// Throws LinkError when the database refuses a step.
#pragma once

#include <string>
#include <vector>

#include "P00_connection.h"

namespace kalvento::testing {

// One current table as the older releases defined it.
struct OlderCurrentTable {
  const char* name;
  const char* columns;  // definitions, in their order
};

inline constexpr OlderCurrentTable kOlderCurrentTables[] = {
    {"curr_abc", "seq integer, art_id d_art_id, tax_id d_tax_id, plu_naziv d_naziv, cena d_money, kolicina d_quantity"},
    {"curr_sales",
     "zet_id d_zet_id, trm_id d_trm_id, dtm_tran d_stamp, dtm_zet d_stamp, bon_id d_bon_id, usr_id d_usr_id,"
     " art_id d_art_id, tax_id d_tax_id, plu_naziv d_naziv, kolicina d_quantity, cena d_money, iznos d_money,"
     " prc_popust d_percent, ind_storno d_flag, fp_command varchar(60)"},
    {"curr_payments",
     "zet_id d_zet_id, trm_id d_trm_id, dtm_tran d_stamp, dtm_zet d_stamp, bon_id d_bon_id, usr_id d_usr_id,"
     " iznos d_money, kusur d_money, pay_1 d_money, pay_2 d_money, pay_3 d_money, pay_4 d_money, pay_5 d_money,"
     " pay_6 d_money, card_id varchar(20), items_no integer, ind_popust d_flag, ind_storno d_flag"},
};

// The statements that turn the views back into the older tables, rows
// kept. Firebird names no table in a statement before the transaction that
// made it committed: each statement is to commit on its own.
inline std::vector<std::string> OlderCurrentTablesStatements() {
  std::vector<std::string> statements;
  for (const OlderCurrentTable& table : kOlderCurrentTables) {
    const std::string name = table.name;
    statements.push_back("create table " + name + "_older (" + table.columns + ")");
    statements.push_back("insert into " + name + "_older select * from " + name);
    statements.push_back("drop view " + name);
    statements.push_back("drop table " + name + "_rows");
    statements.push_back("create table " + name + " (" + table.columns + ")");
    statements.push_back("insert into " + name + " select * from " + name + "_older");
    statements.push_back("drop table " + name + "_older");
  }
  return statements;
}

inline void RevertToOlderCurrentTables(TFormConnection& connection) {
  SqlQuery query(connection);
  for (const std::string& statement : OlderCurrentTablesStatements()) query.Exec(statement);
}

// The same as a script for isql-fb, for a database no connection of the
// test holds.
inline std::string OlderCurrentTablesScript() {
  std::string script;
  for (const std::string& statement : OlderCurrentTablesStatements()) script += statement + ";\ncommit;\n";
  return script;
}

// Every row of the three current tables, column by column, as text.
inline std::string CurrentRowsText(TFormConnection& connection) {
  std::string text;
  for (const OlderCurrentTable& table : kOlderCurrentTables) {
    SqlQuery query(connection);
    query.Open(std::string("select * from ") + table.name + " order by 1, 2, 3");
    text += std::string(table.name) + ":\n";
    while (query.Next()) {
      const SqlRow& row = query.Row();
      for (int column = 0; column < row.ColumnCount(); ++column) {
        text += row.ColumnName(column) + "=" + (row.IsNull(column) ? "<null>" : row.Text(column)) + " ";
      }
      text += "\n";
    }
  }
  return text;
}

}  // namespace kalvento::testing
