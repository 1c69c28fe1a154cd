// Brovinta --reconcile [zet_id]: a day's books held against the printer's
// figures as the database keeps them (DayReconciliation.h), printed for a
// person; the open day when no day is named (its sums and the fiscal
// receipt numbers so far against the last number the printer gave). Reads
// the database only (also while the link runs); talks to no printer.
//
// Exit status: 0 when the books agree, 1 when they differ, 2 when the day
// cannot be read (no such day, the database cannot be opened; the reason on
// `errors`).
#pragma once

#include <iosfwd>
#include <string>

#include "MachineSettings.h"

namespace kalvento {

int RunReconcile(const MachineSettings& machine, const std::string& zetId, std::ostream& out, std::ostream& errors);

}  // namespace kalvento
