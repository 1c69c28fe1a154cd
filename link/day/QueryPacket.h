// QueryPacket: the result of a select as a data packet, the first form of
// every export file.
//
// One field per column of the result, named as Firebird names it (upper case
// for unquoted names) and typed by the column:
//   CHAR, VARCHAR        string of the column's length in characters
//   SMALLINT, INTEGER    i2, i4
//   BIGINT               fixedFMT of 18 digits and no decimals, so that a
//                        receipt number keeps its place in fixed-width and
//                        dBASE files (a 64-bit packet type has no width)
//   NUMERIC, DECIMAL     fixedFMT of the column's digits and decimals
// A column of another type (dates, reals, blobs) is refused. `overrides`
// replace the field of the column of the same name (letter case ignored),
// for a computed column whose declared type the result does not carry.
// One row per record, null values null.
//
// Throws LinkError with the database's text when the select fails, and with
// the packet's text when a value does not fit its field. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "DataPacket.h"
#include "P00_connection.h"

namespace kalvento {

DataPacket PacketOfQuery(TFormConnection& connection, std::string_view sql, const SqlParams& params,
                         const std::vector<Field>& overrides = {});

// The packet field of one result column (without overrides).
Field FieldOfColumn(const SqlColumn& column);

}  // namespace kalvento
