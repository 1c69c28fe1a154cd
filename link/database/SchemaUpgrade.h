// SchemaUpgrade: brings a shop's database of schema version 300 up to what
// this program uses, at every start, before any receipt is handled.
//
// The clean database (db/schema.sql) already has everything; a database
// made by an earlier release of the link may lack, in the order they came:
//  - the table owed_answers, which the receipt side needs to answer every
//    receipt file exactly once;
//  - the columns z_report_no, recon_ok and recon_note of zets: the Z report
//    number of the day's close and what the day's books said at it
//    (P32_zets.h).
// Each step adds what is missing and changes nothing that exists, so running
// the upgrade again is harmless; DB_Version stays 300 (the other programs of
// the family read the same tables and columns as before; columns are only
// ever appended).
//
// Throws LinkError with the database's text when a step cannot be made;
// the start-up sequence then shows it and ends. Main thread only.
#pragma once

#include "P00_connection.h"

namespace kalvento {

// Adds the tables and columns a version-300 database may lack. True when something was
// added.
bool UpgradeSchema(TFormConnection& connection);

}  // namespace kalvento
