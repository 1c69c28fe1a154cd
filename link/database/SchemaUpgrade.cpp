/*
 * Creates the owed_answers table when the system catalogue does not list it, and tells the caller
 * whether it did.
 */
#include "SchemaUpgrade.h"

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

}  // namespace

bool UpgradeSchema(TFormConnection& connection) {
  SqlQuery query(connection);
  // Firebird stores unquoted names in upper case, hence this spelling.
  if (TableExists(query, "OWED_ANSWERS")) return false;
  query.Exec(kCreateOwedAnswers);
  return true;
}

}  // namespace kalvento
