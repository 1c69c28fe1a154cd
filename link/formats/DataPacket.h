// DataPacket: an in-memory table of typed fields and rows, and its XML form.
//
// The XML form is the data packet of the client data set, version 2.0, that
// every ".mlx" file, every incoming ".xml" file and every XML export uses:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="CENA" fieldtype="fixedFMT" DECIMALS="2" WIDTH="10"/> ...
//   </FIELDS><PARAMS LCID="0"/></METADATA>
//   <ROWDATA><ROW CENA="12.50" .../> ...</ROWDATA></DATAPACKET>
//
// One FIELD per column in order; one ROW per record with one attribute per
// non-null value (a null value has no attribute).
//
// Values are held as text in a canonical form chosen by the field's type, so
// that what is written is stable for the programs that read the files:
//   string     the text itself, at most WIDTH characters;
//   fixedFMT   a fixed-point number with "." and no thousands separator, with
//              exactly DECIMALS decimals, or more when the value has more
//              significant ones (up to four, the system's fixed-point limit):
//              "12.50", "2.500", "0.1234" in a field of three decimals;
//   i2 ui2 i4 i8  a whole number in the type's range, "-7", "120";
//   r8 date dateTime boolean  the text as given (nothing in the link
//              computes with them; they are carried through unchanged).
// Every value must be text an XML document can hold (no control characters
// other than tab, line feed and carriage return).
//
// Errors: every operation that takes outside input throws LinkError with a
// text for the operator; the object is unchanged after a failed call.
// A plain value type; not thread-safe for concurrent changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Currency.h"
#include "InputLimits.h"

namespace kalvento {

// The column types of a data packet, with the packet's own type names.
enum class FieldType {
  String,    // "string", WIDTH = length in characters
  FixedFmt,  // "fixedFMT", WIDTH = precision (all digits), DECIMALS = scale
  Int16,     // "i2"
  UInt16,    // "ui2"
  Int32,     // "i4"
  Int64,     // "i8"
  Float64,   // "r8"
  Boolean,   // "boolean"
  Date,      // "date"
  DateTime,  // "dateTime"
};

// The packet's type name ("string", "fixedFMT", "i4", ...).
std::string_view FieldTypeName(FieldType type);
// The type of a packet type name; nullopt for a name the link does not know.
std::optional<FieldType> FieldTypeFromName(std::string_view name);

struct Field {
  std::string name;  // attrname: a letter or "_", then letters, digits, "_", "-", "."
  FieldType type = FieldType::String;
  int width = 0;     // string: characters; fixedFMT: precision; others: unused (0)
  int decimals = 0;  // fixedFMT only
  bool required = false;

  bool operator==(const Field&) const = default;
};

using FieldValue = std::optional<std::string>;  // nullopt = null
using Row = std::vector<FieldValue>;

class DataPacket {
 public:
  DataPacket() = default;
  // Throws LinkError when a field is unusable: empty or malformed name, a name
  // used twice (letter case ignored), width or decimals out of range, or more
  // than kMaxPacketFields fields.
  explicit DataPacket(std::vector<Field> fields);

  const std::vector<Field>& Fields() const { return fields_; }
  std::size_t FieldCount() const { return fields_.size(); }
  // Index of the field named `name` (letter case ignored), or nullopt.
  std::optional<std::size_t> FieldIndex(std::string_view name) const;

  std::size_t RowCount() const { return rows_.size(); }
  const Row& RowAt(std::size_t row) const { return rows_.at(row); }
  const FieldValue& Value(std::size_t row, std::size_t field) const { return rows_.at(row).at(field); }
  // The value of a fixedFMT field (or a whole-number field) as a fixed-point
  // number; nullopt for null.
  std::optional<Currency> CurrencyValue(std::size_t row, std::size_t field) const;

  // Appends a record with every value null; returns its index.
  std::size_t AppendRow();
  // Sets one value from text, converted to the field's type. Empty text makes
  // the value null. Throws LinkError (the value is then unchanged) when the
  // text does not convert, is longer than a string field, or holds a
  // character an XML document cannot hold. The text names the field.
  void SetValue(std::size_t row, std::size_t field, std::string_view text);
  void SetNull(std::size_t row, std::size_t field);
  // Throws LinkError naming the first required field that is null in `row`.
  void CheckRequired(std::size_t row) const;

  // The whole packet as XML, UTF-8, with the declaration above.
  std::string ToXml() const;
  // Reads a packet. Throws LinkError with a text naming what is wrong (and
  // where) for anything that is not a well-formed packet of the shape above:
  // malformed XML, a missing or misplaced element, an unknown field type, a
  // ROW attribute that names no field, a value not fitting its field. Rows
  // that carry a change-log state other than "inserted" are refused, as the
  // link reads only settled packets. Required fields are not checked.
  // A text longer than limits.bytes, and a packet of more rows or values
  // (rows x fields, nulls included) than `limits` allow, are refused as well,
  // the counts before the row that would pass them is made. The default
  // limits are those of files from other programs.
  static DataPacket FromXml(std::string_view xml, const PacketLimits& limits = kIncomingPacketLimits);

  // File forms of the two above. Load throws LinkError with the texts of
  // ReadWholeFile (WholeFile.h: unreadable, larger than limits.bytes) or of
  // FromXml followed by " - " and the path; Save writes a new file and
  // renames it over the name (WholeFile.h) and throws the text of
  // WriteWholeFile when it cannot.
  static DataPacket LoadFile(const std::filesystem::path& file, const PacketLimits& limits = kIncomingPacketLimits);
  void SaveFile(const std::filesystem::path& file) const;

  bool operator==(const DataPacket&) const = default;

 private:
  std::vector<Field> fields_;
  std::vector<Row> rows_;
};

// The canonical text of `text` as a value of `field`; nullopt with the reason
// in `why` when it does not convert. Empty text is not a value (use null).
std::optional<std::string> CanonicalValue(const Field& field, std::string_view text, std::string* why = nullptr);

}  // namespace kalvento
