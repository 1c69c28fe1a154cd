// DatabaseFaults: makes a real Firebird database refuse writes on purpose,
// for tests of what the link does when its database fails half way.
//
// The constructor adds to the database, through the given connection (once
// per database: a later object on the same file finds them, armed or not), a
// counter of row writes (a sequence), a one-row plan (fault_plan) and on
// every table of the link (Tables()) a trigger that counts each row about
// to be inserted, updated or deleted and raises the exception FAULT_INJECTED
// ("kvar baze (test): upis N") when the count lies inside the armed range,
// or when the table is one of those refused (fault_tables).
// The statement then fails as any refused statement does, and an open
// transaction is left for its owner to undo. The triggers stay in the
// database file, so a link started again on it meets them too. The counter
// is not transactional: a refused write still counts, so after a fault of one
// write the same statement passes when it is tried again.
//
//   DatabaseFaults faults(rig.Connection());  // installed, disarmed
//   faults.Arm(5);         // the fifth row write from now fails, only it
//   faults.Arm(5, true);   // it and every later one fail
//   faults.Refuse("sales");  // every write to sales fails
//   faults.Disarm();       // all of it ends
//   faults.Writes();       // row writes counted since the last Arm()
//   faults.Fired();        // whether the armed write has been reached
//
// Throws LinkError when the database refuses the installation. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "P00_connection.h"

namespace kalvento::testing {

class DatabaseFaults {
 public:
  // Every table the link writes. The current tables curr_abc, curr_sales
  // and curr_payments are views: their triggers go on the tables under
  // them (a trigger on such a view would stop Firebird writing through it).
  static std::vector<std::string> Tables() {
    return {"curr_abc_rows", "curr_sales_rows", "curr_payments_rows", "sales",     "payments", "arts", "zets",
            "vle",           "owed_answers",    "fiscal_receipts",    "zet_checks"};
  }

  explicit DatabaseFaults(TFormConnection& connection) : connection_(connection) {
    SqlQuery query(connection_);
    const bool installed =
        query.SelectFirst("select 1 from rdb$relations where rdb$relation_name = 'FAULT_PLAN'").has_value();
    if (!installed) {
      query.Exec("create exception fault_injected 'kvar baze (test)'");
      query.Exec("create sequence fault_writes");
      query.Exec("create table fault_plan (first_write bigint, last_write bigint)");
      query.Exec("insert into fault_plan (first_write, last_write) values (0, -1)");
      query.Exec("create table fault_tables (table_name varchar(31))");
      for (const std::string& table : Tables()) {
        query.Exec("create trigger fault_" + table + " for " + table +
                   " active before insert or update or delete position 32000 as"
                   " begin"
                   // Counted once per row: fault_plan has one row. (Qt would
                   // take a PSQL variable's ":name" for a parameter.)
                   "   if (exists (select 1 from fault_plan"
                   "               where gen_id(fault_writes, 1) between first_write and last_write))"
                   "     then exception fault_injected 'kvar baze (test): upis ' || gen_id(fault_writes, 0);"
                   "   if (exists (select 1 from fault_tables where table_name = '" +
                   table +
                   "'))"
                   "     then exception fault_injected 'kvar baze (test): " +
                   table +
                   "';"
                   " end");
      }
      Disarm();
    }
    base_ = Counter();
  }

  // Counts writes from now; the `write`-th fails (1 = the next one), and
  // with `lasting` every later one as well.
  void Arm(std::int64_t write, bool lasting = false) {
    base_ = Counter();
    first_ = base_ + write;
    SetPlan(first_, lasting ? std::numeric_limits<std::int64_t>::max() : first_);
  }
  // Every write to `table` fails until Disarm().
  void Refuse(const std::string& table) {
    SqlQuery(connection_).Exec("insert into fault_tables (table_name) values (?)", {table});
  }
  // Ends every fault: counted and by table.
  void Disarm() {
    base_ = Counter();
    first_ = 0;
    SetPlan(0, -1);
    SqlQuery(connection_).Exec("delete from fault_tables");
  }
  std::int64_t Writes() { return Counter() - base_; }
  bool Fired() { return first_ > 0 && Counter() >= first_; }

 private:
  std::int64_t Counter() {
    return SqlQuery(connection_).SelectFirst("select gen_id(fault_writes, 0) from rdb$database")->Int(0);
  }
  void SetPlan(std::int64_t first, std::int64_t last) {
    SqlQuery(connection_)
        .Exec("update fault_plan set first_write = ?, last_write = ?",
              {static_cast<long long>(first), static_cast<long long>(last)});
  }

  TFormConnection& connection_;
  std::int64_t base_ = 0;
  std::int64_t first_ = 0;
};

}  // namespace kalvento::testing
