#include "SchemaUpgrade.h"

#include <string>
#include <vector>

#include "LinkError.h"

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

bool IndexExists(SqlQuery& query, const char* name) {
  return query.SelectFirst("select 1 from rdb$indices where rdb$index_name = ?", {name}).has_value();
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
      // The fiscal receipt numbers the printer gave, and each close's checks.
      {[](SqlQuery& query) { return TableExists(query, "FISCAL_RECEIPTS"); },
       {"create table fiscal_receipts (bon_id bigint not null, receipt_no bigint, fiscal_no bigint)",
        "create index ix_fiscal_receipts_bon_id on fiscal_receipts (bon_id)",
        "create index ix_fiscal_receipts_fiscal_no on fiscal_receipts (fiscal_no)",
        "create table zet_checks (zet_id varchar(12) not null, check_no integer, check_name varchar(20),"
        " fp_value varchar(100), db_value varchar(100), difference varchar(400), ind_ok d_flag)",
        "create index ix_zet_checks_zet_id on zet_checks (zet_id)"}},
  };
  return steps;
}

// One index of day and receipt in place of one of each, as in db/schema.sql.
struct DayAndReceiptIndex {
  const char* table;
  const char* name;
  const char* create;
  const char* byDay;
  const char* byReceipt;
};

constexpr DayAndReceiptIndex kDayAndReceiptIndexes[] = {
    {"SALES", "IX_SALES_ZET_BON", "create index ix_sales_zet_bon on sales (zet_id, bon_id)", "IX_SALES_ZET_ID",
     "IX_SALES_BON_ID"},
    {"PAYMENTS", "IX_PAYMENTS_ZET_BON", "create index ix_payments_zet_bon on payments (zet_id, bon_id)",
     "IX_PAYMENTS_ZET_ID", "IX_PAYMENTS_BON_ID"},
};

// The new index comes first, so every query keeps an index whatever fails.
// A step the database refuses (another program holding the table) is left
// for the next start: the old indexes serve as before, at one more page
// write each per receipt.
bool JoinDayAndReceiptIndexes(SqlQuery& query) {
  bool changed = false;
  for (const DayAndReceiptIndex& index : kDayAndReceiptIndexes) {
    try {
      if (!IndexExists(query, index.name)) {
        query.Exec(index.create);
        changed = true;
      }
      for (const char* old : {index.byDay, index.byReceipt}) {
        if (!IndexExists(query, old)) continue;
        query.Exec(std::string("drop index ") + old);
        changed = true;
      }
    } catch (const LinkError&) {
      // Left as it is; see above.
    }
  }
  return changed;
}

}  // namespace

bool UpgradeSchema(TFormConnection& connection) {
  SqlQuery query(connection);
  bool changed = false;
  for (const Step& step : Steps()) {
    if (step.present(query)) continue;
    for (const char* statement : step.statements) query.Exec(statement);
    changed = true;
  }
  const bool indexes = JoinDayAndReceiptIndexes(query);
  return changed || indexes;
}

}  // namespace kalvento
