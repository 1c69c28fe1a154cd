/*
 * Runs a select and copies its result into a DataPacket. The column descriptions become the
 * packet's fields first, because the packet sizes each row by its field list; only then are the
 * records fetched one by one. SetValue checks each text against its field, so one value that does
 * not fit ends the whole conversion with an exception.
 */
#include "QueryPacket.h"

#include <algorithm>

#include "AsciiText.h"
#include "InputLimits.h"
#include "LinkError.h"

namespace kalvento {
namespace {

// Digits of a 64-bit whole number that the fixed-point fields can carry.
constexpr int kBigIntDigits = 18;

}  // namespace

Field FieldOfColumn(const SqlColumn& column) {
  Field field;
  field.name = column.name;
  field.required = column.required;
  switch (column.kind) {
    case SqlColumn::Kind::Text:
      field.type = FieldType::String;
      field.width = std::clamp(column.size, 1, kMaxStringWidth);
      break;
    case SqlColumn::Kind::Whole:
      if (column.size == 2) {
        field.type = FieldType::Int16;
      } else if (column.size == 4) {
        field.type = FieldType::Int32;
      } else {
        field.type = FieldType::FixedFmt;
        field.width = kBigIntDigits;
      }
      break;
    case SqlColumn::Kind::Decimal:
      field.type = FieldType::FixedFmt;
      field.width = std::clamp(column.precision, 1, kMaxFixedPrecision);
      // Capped by the width already set, since the DataPacket constructor refuses a field with
      // more decimals than digits.
      field.decimals = std::min(column.scale, field.width);
      break;
    case SqlColumn::Kind::Other:
      throw LinkError("Kolona " + column.name + " je tipa koji izvoz ne podrzava");
  }
  return field;
}

DataPacket PacketOfQuery(TFormConnection& connection, std::string_view sql, const SqlParams& params,
                         const std::vector<Field>& overrides) {
  SqlQuery query(connection);
  query.Open(sql, params);
  std::vector<Field> fields;
  for (const SqlColumn& column : query.Columns()) {
    // The first override with a matching name wins and is taken whole, so FieldOfColumn is not
    // called for that column and a type it would refuse does no harm.
    const auto replaced = std::find_if(overrides.begin(), overrides.end(), [&column](const Field& f) {
      return AsciiEqualIgnoringCase(f.name, column.name);
    });
    fields.push_back(replaced != overrides.end() ? *replaced : FieldOfColumn(column));
  }
  DataPacket packet(std::move(fields));
  const std::size_t columns = packet.FieldCount();
  while (query.Next()) {
    const SqlRow& row = query.Row();
    const std::size_t at = packet.AppendRow();
    for (std::size_t i = 0; i < columns; ++i) {
      const int column = static_cast<int>(i);
      // Slots of a new row start null, so a null column is simply skipped. An empty text also ends
      // as null, by SetValue.
      if (!row.IsNull(column)) packet.SetValue(at, i, row.Text(column));
    }
  }
  return packet;
}

}  // namespace kalvento
