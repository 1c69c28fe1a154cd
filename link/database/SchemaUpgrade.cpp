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

bool ViewExists(SqlQuery& query, const std::string& name) {
  return query
      .SelectFirst("select 1 from rdb$relations where rdb$relation_name = ? and rdb$view_blr is not null", {name})
      .has_value();
}

bool HasTriggers(SqlQuery& query, const std::string& relation) {
  return query
      .SelectFirst("select 1 from rdb$triggers where rdb$relation_name = ? and coalesce(rdb$system_flag, 0) = 0",
                   {relation})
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
      // Whether an operator has acknowledged the difference of a day's books.
      {[](SqlQuery& query) { return ColumnExists(query, "ZETS", "RECON_ACK"); },
       {"alter table zets add recon_ack d_flag"}},
  };
  return steps;
}

// How long a change of a table waits for another program whose statements
// use the table (Firebird would wait as long as that program runs); the
// start goes on without the change after it.
constexpr int kHeldTableWaitSeconds = 2;

// Runs one definition on its own, waiting for a held table that long.
void ExecWaitingBriefly(TFormConnection& connection, SqlQuery& query, const std::string& sql) {
  Transaction transaction(connection, kHeldTableWaitSeconds);
  query.Exec(sql);
  transaction.Commit();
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
// A step the database refuses (another program holding the table, waited
// for kHeldTableWaitSeconds) is left for the next start, and so are the
// steps after it: the old indexes serve as before, at one more page write
// each per receipt.
bool JoinDayAndReceiptIndexes(TFormConnection& connection, SqlQuery& query) {
  bool changed = false;
  try {
    for (const DayAndReceiptIndex& index : kDayAndReceiptIndexes) {
      if (!IndexExists(query, index.name)) {
        ExecWaitingBriefly(connection, query, index.create);
        changed = true;
      }
      for (const char* old : {index.byDay, index.byReceipt}) {
        if (!IndexExists(query, old)) continue;
        ExecWaitingBriefly(connection, query, std::string("drop index ") + old);
        changed = true;
      }
    }
  } catch (const LinkError&) {
    // Left as it is; see above.
  }
  return changed;
}

// A table of the receipt being processed that became a view over a table of
// its own holding one row more, the keeper, as in db/schema.sql.
struct KeptPageTable {
  const char* view;      // the old table's name, now the view's
  const char* viewName;  // the same as Firebird stores it
  const char* rows;      // the table underneath
  const char* rowsName;
  const char* createRows;  // its definition
  const char* columns;     // the old table's columns, in its order
};

const KeptPageTable kKeptPageTables[] = {
    {"curr_abc", "CURR_ABC", "curr_abc_rows", "CURR_ABC_ROWS",
     "create table curr_abc_rows (seq integer, art_id d_art_id, tax_id d_tax_id, plu_naziv d_naziv,"
     " cena d_money, kolicina d_quantity, ind_keep d_flag)",
     "seq, art_id, tax_id, plu_naziv, cena, kolicina"},
    {"curr_sales", "CURR_SALES", "curr_sales_rows", "CURR_SALES_ROWS",
     "create table curr_sales_rows (zet_id d_zet_id, trm_id d_trm_id, dtm_tran d_stamp, dtm_zet d_stamp,"
     " bon_id d_bon_id, usr_id d_usr_id, art_id d_art_id, tax_id d_tax_id, plu_naziv d_naziv,"
     " kolicina d_quantity, cena d_money, iznos d_money, prc_popust d_percent, ind_storno d_flag,"
     " fp_command varchar(60), ind_keep d_flag)",
     "zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, art_id, tax_id, plu_naziv, kolicina, cena, iznos,"
     " prc_popust, ind_storno, fp_command"},
    {"curr_payments", "CURR_PAYMENTS", "curr_payments_rows", "CURR_PAYMENTS_ROWS",
     "create table curr_payments_rows (zet_id d_zet_id, trm_id d_trm_id, dtm_tran d_stamp, dtm_zet d_stamp,"
     " bon_id d_bon_id, usr_id d_usr_id, iznos d_money, kusur d_money, pay_1 d_money, pay_2 d_money,"
     " pay_3 d_money, pay_4 d_money, pay_5 d_money, pay_6 d_money, card_id varchar(20), items_no integer,"
     " ind_popust d_flag, ind_storno d_flag, ind_keep d_flag)",
     "zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, iznos, kusur, pay_1, pay_2, pay_3, pay_4, pay_5,"
     " pay_6, card_id, items_no, ind_popust, ind_storno"},
};

// The table underneath is made first, on its own (Firebird lets no
// statement use a table before the transaction that made it committed).
// Then one transaction moves the old table's rows into it unchanged (a
// receipt under way when the link stopped), adds the keeper, drops the old
// table and makes the view in its name: a stop or a refusal anywhere leaves
// either the old table with its rows or the view with them. A refusal
// (another program holding the old table: the drop waits for it at most
// kHeldTableWaitSeconds) is left for the next start, the old table serving
// as before, at more page writes per receipt; the tables after it
// wait for that start too, so a start waits once at most.
bool KeepTheCurrentTablesPages(TFormConnection& connection, SqlQuery& query) {
  bool changed = false;
  for (const KeptPageTable& table : kKeptPageTables) {
    const std::string rows = table.rows;
    const std::string keeper = "insert into " + rows + " (ind_keep) values ('D')";
    try {
      if (!ViewExists(query, table.viewName)) {
        // The drop would take another program's trigger on the old table
        // with it: such a table keeps its layout.
        if (HasTriggers(query, table.viewName)) continue;
        if (!TableExists(query, table.rowsName)) {
          query.Exec(table.createRows);
          changed = true;
        }
        Transaction transaction(connection, kHeldTableWaitSeconds);
        // Only a move that committed fills it, and that one dropped the old
        // table: while the old table stands, its rows are the receipt's.
        query.Exec("delete from " + rows);
        query.Exec("insert into " + rows + " (" + table.columns + ") select " + table.columns + " from " + table.view);
        query.Exec(keeper);
        query.Exec(std::string("drop table ") + table.view);
        query.Exec(std::string("create view ") + table.view + " as select " + table.columns + " from " + rows +
                   " where ind_keep is null");
        transaction.Commit();
        changed = true;
      } else if (!query.SelectFirst("select 1 from " + rows + " where ind_keep = 'D'")) {
        query.Exec(keeper);
        changed = true;
      }
    } catch (const LinkError&) {
      break;  // see above
    }
  }
  return changed;
}

// Firebird leaves a write through a view with a trigger to the trigger: an
// insert into curr_abc would do nothing, without an error, and the receipt
// would be lost. Such a trigger (another program's, a technician's) stops
// the start.
void RefuseTriggersOnTheCurrentViews(SqlQuery& query) {
  for (const KeptPageTable& table : kKeptPageTables) {
    if (!ViewExists(query, table.viewName)) continue;
    const auto trigger = query.SelectFirst(
        "select first 1 trim(rdb$trigger_name) from rdb$triggers where rdb$relation_name = ?", {table.viewName});
    if (!trigger) continue;
    throw LinkError("Okidač " + trigger->Text(0) + " na pogledu " + table.viewName +
                    " sprečava upis tekućeg računa; premestite ga na tabelu " + table.rowsName);
  }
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
  const bool indexes = JoinDayAndReceiptIndexes(connection, query);
  const bool views = KeepTheCurrentTablesPages(connection, query);
  RefuseTriggersOnTheCurrentViews(query);
  return changed || indexes || views;
}

}  // namespace kalvento
