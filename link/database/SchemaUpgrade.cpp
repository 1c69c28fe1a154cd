#include "SchemaUpgrade.h"

#include <string>

#include "LinkError.h"

namespace kalvento {
namespace {

// The same definition as in db/schema.sql.
constexpr const char* kCreateOwedAnswers =
    "create table owed_answers ("
    " file_name varchar(255) not null,"
    " ind_ok d_flag not null,"
    " answer_text varchar(2000))";

bool TableExists(SqlQuery& query, const char* name) {
  return query.SelectFirst("select 1 from rdb$relations where rdb$relation_name = ?", {name}).has_value();
}

bool IndexExists(SqlQuery& query, const char* name) {
  return query.SelectFirst("select 1 from rdb$indices where rdb$index_name = ?", {name}).has_value();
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

bool AddOwedAnswers(SqlQuery& query) {
  if (TableExists(query, "OWED_ANSWERS")) return false;
  query.Exec(kCreateOwedAnswers);
  return true;
}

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
  const bool owedAnswers = AddOwedAnswers(query);
  const bool indexes = JoinDayAndReceiptIndexes(query);
  return owedAnswers || indexes;
}

}  // namespace kalvento
