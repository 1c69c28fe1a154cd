// SchemaUpgrade: brings a shop's database of schema version 300 up to what
// this program uses, at every start, before any receipt is handled.
//
// The clean database (db/schema.sql) already has everything; a database
// made by an earlier release of the link lacks the table owed_answers, which
// the receipt side needs to answer every receipt file exactly once. The
// upgrade adds what is missing and changes nothing that exists, so running
// it again is harmless; DB_Version stays 300 (the other programs of the
// family read the same tables as before).
//
// Throws LinkError with the database's text when the table cannot be made;
// the start-up sequence then shows it and ends. Main thread only.
#pragma once

#include "P00_connection.h"

namespace kalvento {

// Adds the tables a version-300 database may lack. True when something was
// added.
bool UpgradeSchema(TFormConnection& connection);

}  // namespace kalvento
