/*
 * Holds a table of typed fields and rows in memory and converts it to and from the XML data packet
 * form. Field definitions are checked once, in the constructor, and the later code relies on those
 * limits. Every value enters through SetValue, which stores the canonical text from
 * CanonicalValue, whether it comes from a query or from XML. PacketReader walks the XML strictly
 * in document order, fields before rows, and adds the position in the text to each fault it
 * reports. ToXml writes the same element order that the reader expects.
 */
#include "DataPacket.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "AsciiText.h"
#include "LinkError.h"
#include "Utf8Text.h"
#include "WholeFile.h"

namespace kalvento {
namespace {

// The largest number of decimals the system's fixed-point numbers hold.
constexpr int kFixedPointDecimals = 4;

struct TypeName {
  FieldType type;
  std::string_view name;
};
// Read in both directions, by FieldTypeName when writing and by FieldTypeFromName when reading.
// Names are compared exactly, letter case included, so a new type needs its entry here or it is
// written with an empty name.
constexpr std::array<TypeName, 10> kTypeNames{{
    {FieldType::String, "string"},
    {FieldType::FixedFmt, "fixedFMT"},
    {FieldType::Int16, "i2"},
    {FieldType::UInt16, "ui2"},
    {FieldType::Int32, "i4"},
    {FieldType::Int64, "i8"},
    {FieldType::Float64, "r8"},
    {FieldType::Boolean, "boolean"},
    {FieldType::Date, "date"},
    {FieldType::DateTime, "dateTime"},
}};

std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }
std::string ToStd(QStringView text) { return text.toUtf8().toStdString(); }
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
// A colon is not accepted, so a field name can never be taken for one with an XML namespace
// prefix; the reader looks fields up by the attribute's local name.
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'; }

// A field name must be usable as an XML attribute name of ROW.
bool IsValidFieldName(const std::string& name) {
  if (name.empty() || !IsXmlText(name)) return false;
  const QString qname = ToQt(name);
  if (!IsNameStart(qname.front())) return false;
  return std::all_of(qname.begin(), qname.end(), IsNameChar);
}

// `why` may be null when the caller wants no reason. The constant false result is of no use to
// callers that return an optional, and they ignore it.
bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Fixed-point text: optional sign, digits with at most one ".", at least one
// digit. Builds the canonical form from the digits themselves, so nothing is
// ever rounded.
std::optional<std::string> CanonicalFixed(const Field& field, std::string_view text, std::string* why) {
  // Traced for a field of width 9 with 2 decimals: "-007.5" splits into whole "007" and fraction
  // "5", loses its leading zeros and is padded to "-7.50". ".5" becomes "0.50".
  std::string_view rest = TrimBlanksAndControls(text);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  // Only the first point splits the text; a second one stays in the fraction and fails the digit
  // test. Without a point, substr takes the whole rest.
  const std::size_t point = rest.find('.');
  std::string_view whole = rest.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : rest.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
    Fail(why, Quoted(text) + " nije ispravan broj");
    return std::nullopt;
  }
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Trailing zeros are gone by now, so "1.500000" passes while "1.23456" is refused rather than
  // rounded.
  if (fraction.size() > static_cast<std::size_t>(kFixedPointDecimals)) {
    Fail(why, Quoted(text) + " ima vise od " + std::to_string(kFixedPointDecimals) + " decimale");
    return std::nullopt;
  }
  // The constructor guarantees decimals <= width for a packet's fields; a negative difference
  // would turn into a huge unsigned limit. Width 9 with 2 decimals leaves room for 7 whole digits.
  const std::size_t wholeDigits = static_cast<std::size_t>(field.width - field.decimals);
  if (whole.size() > wholeDigits) {
    Fail(why, Quoted(text) + " ne staje u " + std::to_string(field.width) + " cifara sa " +
                  std::to_string(field.decimals) + " decimale");
    return std::nullopt;
  }
  // The field's decimals are a minimum, not a maximum: with 2 decimals "1.2345" keeps all four
  // digits, and "3" is filled up to "3.00".
  const std::size_t decimals = std::max(fraction.size(), static_cast<std::size_t>(field.decimals));
  std::string canonical;
  // Zero never carries a sign: for "-0.00" both parts are empty after stripping, and the result is
  // "0.00".
  if (negative && (!whole.empty() || !fraction.empty())) canonical += '-';
  canonical += whole.empty() ? std::string_view("0") : whole;
  if (decimals > 0) {
    canonical += '.';
    canonical += fraction;
    canonical.append(decimals - fraction.size(), '0');
  }
  // Wide columns (up to 18 digits) can hold more than the fixed-point type.
  if (!Currency::Parse(canonical)) {
    Fail(why, Quoted(text) + " je van opsega");
    return std::nullopt;
  }
  return canonical;
}

std::optional<std::string> CanonicalWhole(const Field& field, std::string_view text, std::string* why) {
  std::string_view rest = TrimBlanksAndControls(text);
  // from_chars does not accept a leading plus, so it is removed here.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Overflow is let through this test on purpose: the text is a well-formed number, and the range
  // check below gives the fitting message.
  if (rest.empty() || end != rest.data() + rest.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    Fail(why, Quoted(text) + " nije ispravan ceo broj");
    return std::nullopt;
  }
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  switch (field.type) {
    case FieldType::Int16:
      low = -32768;
      high = 32767;
      break;
    case FieldType::UInt16:
      low = 0;
      high = 65535;
      break;
    case FieldType::Int32:
      low = std::numeric_limits<std::int32_t>::min();
      high = std::numeric_limits<std::int32_t>::max();
      break;
    default:
      break;
  }
  // The error code has to be tested as well, because from_chars leaves `value` at 0 on overflow
  // and 0 lies within every range. For Int16, "40000" parses without error and fails against
  // 32767.
  if (error == std::errc::result_out_of_range || value < low || value > high) {
    Fail(why, Quoted(text) + " je van opsega polja");
    return std::nullopt;
  }
  // Printing the parsed number drops leading zeros and the plus sign: "+007" is stored as "7".
  return std::to_string(value);
}

[[noreturn]] void FailField(const Field& field, const std::string& reason) {
  throw LinkError("Polje " + field.name + ": " + reason);
}

}  // namespace

std::string_view FieldTypeName(FieldType type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return {};
}

std::optional<FieldType> FieldTypeFromName(std::string_view name) {
  for (const auto& entry : kTypeNames) {
    if (entry.name == name) return entry.type;
  }
  return std::nullopt;
}

std::optional<std::string> CanonicalValue(const Field& field, std::string_view text, std::string* why) {
  // Checked before the type is looked at, since any value may later be written as an XML
  // attribute.
  if (!IsXmlText(text)) {
    Fail(why, "vrednost sadrzi nedozvoljen kontrolni znak");
    return std::nullopt;
  }
  switch (field.type) {
    case FieldType::String:
      // The width counts characters, not bytes, so a two-byte UTF-8 letter takes one place. The
      // text itself is kept as it is, blanks included.
      if (Utf8Length(text) > static_cast<std::size_t>(field.width)) {
        Fail(why, Quoted(text) + " je duze od " + std::to_string(field.width) + " znakova");
        return std::nullopt;
      }
      return std::string(text);
    case FieldType::FixedFmt:
      return CanonicalFixed(field, text, why);
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
    case FieldType::Int64:
      return CanonicalWhole(field, text, why);
    case FieldType::Float64:
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::DateTime:
      // These four types have no canonical form here; the text is stored as given.
      return std::string(text);
  }
  return std::nullopt;
}

// Works on its own copy of the fields and stores it only after all of them have passed. Besides
// checking, it clears sizes that mean nothing for a type, so that later code sees width 0 for an
// integer or a date whatever the caller had set.
DataPacket::DataPacket(std::vector<Field> fields) {
  if (fields.size() > kMaxPacketFields) {
    throw LinkError("Paket podataka ima vise od " + std::to_string(kMaxPacketFields) + " polja");
  }
  std::vector<std::string> seen;
  for (Field& field : fields) {
    if (!IsValidFieldName(field.name)) throw LinkError("Neispravno ime polja: " + Quoted(field.name));
    // Names are compared in upper case because FieldIndex ignores letter case: with both "cena"
    // and "CENA" in a packet, the second could never be found by name.
    std::string upper = AsciiUpper(field.name);
    if (std::find(seen.begin(), seen.end(), upper) != seen.end()) {
      throw LinkError("Polje " + field.name + " se ponavlja");
    }
    seen.push_back(std::move(upper));
    switch (field.type) {
      case FieldType::String:
        if (field.width < 1 || field.width > kMaxStringWidth)
          FailField(field, "neispravna duzina " + std::to_string(field.width));
        field.decimals = 0;
        break;
      case FieldType::FixedFmt:
        if (field.width < 1 || field.width > kMaxFixedPrecision || field.decimals < 0 || field.decimals > field.width) {
          FailField(field,
                    "neispravna preciznost " + std::to_string(field.width) + "/" + std::to_string(field.decimals));
        }
        break;
      default:
        field.width = 0;
        field.decimals = 0;
        break;
    }
  }
  fields_ = std::move(fields);
}

std::optional<std::size_t> DataPacket::FieldIndex(std::string_view name) const {
  const std::string upper = AsciiUpper(name);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (AsciiUpper(fields_[i].name) == upper) return i;
  }
  return std::nullopt;
}

std::optional<Currency> DataPacket::CurrencyValue(std::size_t row, std::size_t field) const {
  const FieldValue& value = Value(row, field);
  if (!value) return std::nullopt;
  const auto parsed = Currency::Parse(*value);
  // FixedFmt values already passed Currency::Parse in SetValue, so this concerns fields of other
  // types, such as a string that holds no number.
  if (!parsed) throw LinkError("Polje " + fields_.at(field).name + ": " + Quoted(*value) + " nije ispravan broj");
  return parsed;
}

std::size_t DataPacket::AppendRow() {
  // The row is created with one empty slot per field, so all its values are null until SetValue
  // fills them. The returned index is what SetValue expects.
  rows_.emplace_back(fields_.size());
  return rows_.size() - 1;
}

void DataPacket::SetValue(std::size_t row, std::size_t field, std::string_view text) {
  // at() checks both indexes here, which is what allows the unchecked fields_[field] further down.
  FieldValue& slot = rows_.at(row).at(field);
  // Empty text means null for every type, so a packet never holds an empty string. A text of
  // blanks is different: a string field keeps it, a number field refuses it.
  if (text.empty()) {
    slot.reset();
    return;
  }
  std::string why;
  auto canonical = CanonicalValue(fields_[field], text, &why);
  if (!canonical) FailField(fields_[field], why);
  // Assigned only after the check, so a refused value leaves the slot's former content in place.
  slot = std::move(canonical);
}

void DataPacket::SetNull(std::size_t row, std::size_t field) { rows_.at(row).at(field).reset(); }

// Neither SetValue nor ToXml nor FromXml calls this: a row is filled one value at a time, so the
// check makes sense only once the caller has finished the row.
void DataPacket::CheckRequired(std::size_t row) const {
  const Row& values = rows_.at(row);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].required && !values[i]) throw LinkError("Polje " + fields_[i].name + " mora imati vrednost");
  }
}

std::string DataPacket::ToXml() const {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(false);
  xml.writeStartDocument(QStringLiteral("1.0"), true);
  xml.writeStartElement(QStringLiteral("DATAPACKET"));
  xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
  xml.writeStartElement(QStringLiteral("METADATA"));
  xml.writeStartElement(QStringLiteral("FIELDS"));
  for (const Field& field : fields_) {
    // An empty element stays open for attributes only until the next element is written, so all of
    // a field's attributes must follow directly.
    xml.writeEmptyElement(QStringLiteral("FIELD"));
    xml.writeAttribute(QStringLiteral("attrname"), ToQt(field.name));
    xml.writeAttribute(QStringLiteral("fieldtype"), ToQt(FieldTypeName(field.type)));
    if (field.type == FieldType::String || field.type == FieldType::FixedFmt) {
      xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(field.width));
    }
    if (field.type == FieldType::FixedFmt)
      xml.writeAttribute(QStringLiteral("DECIMALS"), QString::number(field.decimals));
    if (field.required) xml.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
  }
  xml.writeEndElement();  // FIELDS
  xml.writeEmptyElement(QStringLiteral("PARAMS"));
  xml.writeAttribute(QStringLiteral("LCID"), QStringLiteral("0"));
  // PARAMS was written as an empty element and needs no end of its own, so this call closes
  // METADATA.
  xml.writeEndElement();  // METADATA
  xml.writeStartElement(QStringLiteral("ROWDATA"));
  for (const Row& row : rows_) {
    xml.writeEmptyElement(QStringLiteral("ROW"));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // A null is expressed by leaving the attribute out; on reading, the slot then keeps the null
      // that AppendRow gave it.
      if (row[i]) xml.writeAttribute(ToQt(fields_[i].name), ToQt(*row[i]));
    }
  }
  xml.writeEndElement();  // ROWDATA
  xml.writeEndElement();  // DATAPACKET
  xml.writeEndDocument();
  return out.toStdString();
}

namespace {

// Walks the XML with one reader and turns every fault into one LinkError that
// says where in the text it lies.
class PacketReader {
 public:
  // fromRawData does not copy, so the text behind `xml` must outlive the reader; FromXml ensures
  // this by reading within one expression. The size is checked here, before any parsing.
  PacketReader(std::string_view xml, const PacketLimits& limits)
      : reader_(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()))), limits_(limits) {
    if (xml.size() > limits_.bytes) {
      throw LinkError("Neispravan XML paket podataka: duzi je od " + std::to_string(limits_.bytes) + " bajtova");
    }
  }

  DataPacket Read() {
    // Each successful ExpectStart goes one level down, and each NextChild that returns false
    // leaves one level. The loops below depend on this: when the FIELDS loop ends, the next one is
    // reading METADATA's children, and the one after that DATAPACKET's.
    ExpectStart(u"DATAPACKET");
    if (reader_.attributes().value(QLatin1String("Version")) != u"2.0") Fail("DATAPACKET mora imati Version=\"2.0\"");
    ExpectStart(u"METADATA");
    ExpectStart(u"FIELDS");
    std::vector<Field> fields;
    while (NextChild()) {
      if (reader_.name() != u"FIELD") Fail("u FIELDS sme stajati samo FIELD, a ne " + ToStd(reader_.name()));
      if (fields.size() == kMaxPacketFields) Fail("vise od " + std::to_string(kMaxPacketFields) + " polja");
      fields.push_back(ReadField());
      // Not only a check: this call also consumes the end of FIELD, without which the enclosing
      // loop would stop after the first field.
      if (NextChild()) Fail("FIELD ne sme imati sadrzaj");
    }
    while (NextChild()) {
      if (reader_.name() != u"PARAMS") Fail("u METADATA posle FIELDS sme stajati samo PARAMS");
      reader_.skipCurrentElement();
      CheckSyntax();
    }
    // The fields must be complete before the first row, because AppendRow sizes each row by them.
    // Without a ROWDATA element the packet simply has no rows.
    DataPacket packet = MakePacket(std::move(fields));
    bool rowDataSeen = false;
    while (NextChild()) {
      if (reader_.name() != u"ROWDATA" || rowDataSeen) Fail("posle METADATA sme stajati samo jedan ROWDATA");
      rowDataSeen = true;
      while (NextChild()) {
        if (reader_.name() != u"ROW") Fail("u ROWDATA sme stajati samo ROW");
        // Runs before ReadRow so that the limits are enforced before the row takes any memory.
        CheckRoomForRow(packet);
        ReadRow(packet);
        if (NextChild()) Fail("ROW ne sme imati sadrzaj");
      }
    }
    while (!reader_.atEnd()) reader_.readNext();
    // The rest of the text is read only so that faults after the closing DATAPACKET tag are
    // noticed too.
    CheckSyntax();
    return packet;
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw LinkError("Neispravan XML paket podataka (linija " + std::to_string(reader_.lineNumber()) + ", kolona " +
                    std::to_string(reader_.columnNumber()) + "): " + reason);
  }

  void CheckSyntax() const {
    if (reader_.hasError()) Fail(ToStd(reader_.errorString()));
  }

  // Moves to the next child element of the current one; false at its end.
  bool NextChild() {
    const bool found = reader_.readNextStartElement();
    // readNextStartElement returns false both at the end of the element and on an error; without
    // this check, broken XML would look like a normal end.
    CheckSyntax();
    return found;
  }

  void ExpectStart(QStringView name) {
    if (!NextChild() || reader_.name() != name) Fail("nedostaje element " + ToStd(name));
  }

  int NumberAttribute(const QXmlStreamAttributes& attributes, QLatin1String name, bool wanted) const {
    // A missing attribute counts as 0 unless it is wanted, but one that is present must be a
    // number, even on a type that makes no use of it. The range is left to the DataPacket
    // constructor.
    if (!attributes.hasAttribute(name)) {
      if (wanted) Fail("FIELD bez atributa " + ToStd(QString(name)));
      return 0;
    }
    bool ok = false;
    const int value = attributes.value(name).toInt(&ok);
    if (!ok) Fail("neispravan " + ToStd(QString(name)) + " polja");
    return value;
  }

  Field ReadField() const {
    const QXmlStreamAttributes attributes = reader_.attributes();
    Field field;
    field.name = ToStd(attributes.value(QLatin1String("attrname")));
    if (field.name.empty()) Fail("FIELD bez atributa attrname");
    const std::string typeName = ToStd(attributes.value(QLatin1String("fieldtype")));
    const auto type = FieldTypeFromName(typeName);
    if (!type) Fail("polje " + field.name + " ima nepoznat tip " + Quoted(typeName));
    field.type = *type;
    const bool sized = field.type == FieldType::String || field.type == FieldType::FixedFmt;
    field.width = NumberAttribute(attributes, QLatin1String("WIDTH"), sized);
    field.decimals = NumberAttribute(attributes, QLatin1String("DECIMALS"), false);
    field.required = attributes.value(QLatin1String("required")) == u"true";
    return field;
  }

  DataPacket MakePacket(std::vector<Field> fields) const {
    try {
      return DataPacket(std::move(fields));
    } catch (const LinkError& error) {
      // Throws again with the position in the XML added. Fail never returns, so no result is
      // needed after the catch.
      Fail(error.what());
    }
  }

  // Every row takes a slot per field, null or not: the counts are checked
  // before the row is made, so a file of empty rows stops here.
  void CheckRoomForRow(const DataPacket& packet) const {
    if (packet.RowCount() >= limits_.rows) Fail("paket ima vise od " + std::to_string(limits_.rows) + " redova");
    // Counts the row about to be added: with 10 fields and a limit of 1000 cells, row 100 gives
    // exactly 1000 and passes, while row 101 gives 1010 and is refused.
    if ((packet.RowCount() + 1) * packet.FieldCount() > limits_.cells) {
      Fail("paket ima vise od " + std::to_string(limits_.cells) + " vrednosti (redova puta polja)");
    }
  }

  void ReadRow(DataPacket& packet) const {
    const QXmlStreamAttributes attributes = reader_.attributes();
    const std::size_t row = packet.AppendRow();
    for (const QXmlStreamAttribute& attribute : attributes) {
      const std::string name = ToStd(attribute.name());
      const auto field = packet.FieldIndex(name);
      // The field list is asked first, so a packet that defines a field named RowState gets its
      // value stored like any other.
      if (!field) {
        // A change log is not something the link applies: only rows that
        // were inserted (or carry no state at all) are plain records.
        if (name == "RowState") {
          if (attribute.value() != u"4") Fail("red sa nesacuvanom izmenom (RowState " + ToStd(attribute.value()) + ")");
          continue;
        }
        Fail("ROW ima vrednost nepostojeceg polja " + name);
      }
      try {
        packet.SetValue(row, *field, ToStd(attribute.value()));
      } catch (const LinkError& error) {
        Fail(error.what());
      }
    }
  }

  QXmlStreamReader reader_;
  const PacketLimits limits_;
};

}  // namespace

DataPacket DataPacket::FromXml(std::string_view xml, const PacketLimits& limits) {
  return PacketReader(xml, limits).Read();
}

DataPacket DataPacket::LoadFile(const std::filesystem::path& file, const PacketLimits& limits) {
  // Stands outside the try block, so an error from reading the file passes unchanged; only faults
  // in the packet get the file name appended.
  const std::string xml = ReadWholeFile(file, limits.bytes);
  try {
    return FromXml(xml, limits);
  } catch (const LinkError& error) {
    throw LinkError(std::string(error.what()) + " - " + file.string());
  }
}

// The whole text is built before WriteWholeFile is called, so a failure in ToXml happens before
// the file is touched.
void DataPacket::SaveFile(const std::filesystem::path& file) const { WriteWholeFile(file, ToXml()); }

}  // namespace kalvento
