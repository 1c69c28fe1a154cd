// SchemaUpgrade: brings a shop's database of schema version 300 up to what
// this program uses, at every start, before any receipt is handled.
//
// The clean database (db/schema.sql) already has everything; a database
// made by an earlier release of the link may lack, in the order they came:
//  - the table owed_answers, which the receipt side needs to answer every
//    receipt file exactly once: added;
//  - the columns z_report_no, recon_ok and recon_note of zets: the Z report
//    number of the day's close and what the day's books said at it
//    (P32_zets.h): appended;
//  - the tables fiscal_receipts (the fiscal number the printer gave each
//    receipt) and zet_checks (each close's checks, DayReconciliation.h):
//    added;
//  - the column recon_ack of zets: an operator has acknowledged the day's
//    difference (P32_zets.h): appended;
//  - the indexes of day and receipt (zet_id, bon_id) of sales and payments,
//    which replaced one index by day and one by receipt on each (one page
//    write less per index and receipt): made, then the two old ones dropped.
//    The rows and every query's result stay as they were;
//  - the current tables curr_abc, curr_sales and curr_payments as views over
//    tables of their own (curr_abc_rows, ...) that hold a keeper row, so
//    their data pages are never released and allocated again (ten page
//    writes less per receipt for the three): the table underneath made,
//    then in one transaction the old table's rows (a receipt the link was
//    stopped in) moved into it unchanged, the keeper added, the old table dropped and
//    the view made in its name. Every statement on the old names works as
//    before. A view whose keeper row is missing gets it again. An old table
//    with a trigger of its own (another program's) keeps its layout: the drop
//    would take the trigger with it.
// Each step does only what is missing and changes no row that exists, so
// running the upgrade again is harmless; DB_Version stays 300 (the other
// programs of the family read the same tables and columns as before; columns
// are only ever appended).
//
// Throws LinkError with the database's text when a table or column cannot be
// added, and when one of the views curr_abc, curr_sales, curr_payments has a
// trigger (Firebird would then write nothing through it); the start-up
// sequence then shows it and ends. An index or view step
// the database refuses (another program holding the table) is left for the
// next start, the old indexes or table still in place. Main thread only.
#pragma once

#include "P00_connection.h"

namespace kalvento {

// Adds what a version-300 database may lack. True when something changed.
bool UpgradeSchema(TFormConnection& connection);

}  // namespace kalvento
