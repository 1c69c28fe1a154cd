#include "SchemaUpgrade.h"

#include <string>
#include <vector>

namespace kalvento {
namespace {

bool TableExists(SqlQuery& query, const std::string& name) {
  return query.SelectFirst("select 1 from rdb$relations where rdb$relation_name = ?", {name}).has_value();
}

bool ColumnExists(SqlQuery& query, const std::string& table, const std::string& column) {
  return query
      .SelectFirst("select 1 from rdb$relation_fields where rdb$relation_name = ? and rdb$field_name = ?",
                   {table, column})
      .has_value();
}

// One thing an older database may lack: what shows it is there, and the
// statements (the same definitions as in db/schema.sql) that add it.
struct Step {
  bool (*present)(SqlQuery&);
  std::vector<const char*> statements;
};

// In the order the releases added them; a new step goes at the end.
const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      // The answers owed to receipt files.
      {[](SqlQuery& query) { return TableExists(query, "OWED_ANSWERS"); },
       {"create table owed_answers ("
        " file_name varchar(255) not null,"
        " ind_ok d_flag not null,"
        " answer_text varchar(2000))"}},
      // The day's Z report number and what the day's books said at its close.
      {[](SqlQuery& query) { return ColumnExists(query, "ZETS", "Z_REPORT_NO"); },
       {"alter table zets add z_report_no integer, add recon_ok d_flag, add recon_note varchar(1000)"}},
  };
  return steps;
}

}  // namespace

bool UpgradeSchema(TFormConnection& connection) {
  SqlQuery query(connection);
  bool added = false;
  for (const Step& step : Steps()) {
    if (step.present(query)) continue;
    for (const char* statement : step.statements) query.Exec(statement);
    added = true;
  }
  return added;
}

}  // namespace kalvento
