/*
 * Checks the data packet from single values up to whole XML documents. Text first goes through the
 * rules of its field type, which give a canonical form or a reason for refusal; the packet then
 * stores that form, writes it as XML attributes and reads it back. The XML tests compare the
 * written text exactly, load packets laid out differently and feed in broken ones. A refusal is
 * expected as a LinkError, and most such cases also check its text. The field constants and the
 * small packet builders are shared and hold no state between tests.
 */
#include "DataPacket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "LinkError.h"

namespace kalvento {
namespace {

using ::testing::HasSubstr;

// The numbers are the width in digits and the decimals: ten digits with two decimals leave eight
// before the point, so 99999999.99 is the largest value. The last member marks a required field.
const Field kCena{"CENA", FieldType::FixedFmt, 10, 2, false};
// Same width as kCena with three decimals, which shows that a fourth decimal survives beyond the
// scale.
const Field kKolicina{"KOLICINA", FieldType::FixedFmt, 10, 3, false};
const Field kTax{"TAX_ID", FieldType::String, 1, 0, false};
// Fields named once, not built inside the table: GCC 12 at -O3 takes the table's
// clean-up of fields built in place for a read of uninitialised strings.
const Field kBonId{"BON_ID", FieldType::Int32, 0, 0, false};
const Field kInt32{"N", FieldType::Int32, 0, 0, false};
const Field kInt16{"N", FieldType::Int16, 0, 0, false};
const Field kUInt16{"N", FieldType::UInt16, 0, 0, false};
const Field kInt64{"N", FieldType::Int64, 0, 0, false};
// Three characters wide, to tell a width in characters from one in bytes.
const Field kText3{"S", FieldType::String, 3, 0, false};
const Field kText9{"S", FieldType::String, 9, 0, false};
const Field kDate{"D", FieldType::Date, 0, 0, false};

// One conversion: the field, the text as entered and the canonical text expected.
struct ValueCase {
  const char* name;
  Field field;
  std::string text;
  std::optional<std::string> canonical;  // nullopt: refused
};

TEST(DataPacketValue, ConvertsTextByFieldTypeWithoutRounding) {
  // Fixed numbers are filled with zeros up to their scale, and up to four significant decimals are
  // kept: with scale 3, 2.500000 becomes 2.500 and 0.1234 stays, but 0.12345 is refused. Whole
  // numbers are tested one step past their range, such as 2147483648 for i4 and -32769 for i2.
  // "ŠĐČ" takes six bytes in UTF-8 but fits a width of three characters.
  const ValueCase cases[] = {
      {"price with one decimal", kCena, "12.5", "12.50"},
      {"whole price", kCena, "-2", "-2.00"},
      {"leading point", kCena, ".5", "0.50"},
      {"plus sign and blanks", kCena, " +7. ", "7.00"},
      {"more decimals than the scale are kept", kKolicina, "0.1234", "0.1234"},
      {"trailing zeros beyond four decimals are fine", kKolicina, "2.500000", "2.500"},
      {"minus zero", kCena, "-0.00", "0.00"},
      {"largest price of the field", kCena, "99999999.99", "99999999.99"},
      {"decimal comma", kCena, "12,50", std::nullopt},
      {"thousands separator", kCena, "1,200.00", std::nullopt},
      {"five significant decimals", kKolicina, "0.12345", std::nullopt},
      {"too many digits for precision 10, scale 2", kCena, "123456789", std::nullopt},
      {"two points", kCena, "1.2.3", std::nullopt},
      {"sign alone", kCena, "-", std::nullopt},
      {"exponent", kCena, "1e3", std::nullopt},
      {"i4 value", kBonId, "+0042", "42"},
      {"i4 overflow", kBonId, "2147483648", std::nullopt},
      {"i2 overflow", kInt16, "-32769", std::nullopt},
      {"ui2 negative", kUInt16, "-1", std::nullopt},
      {"i8 largest", kInt64, "9223372036854775807", "9223372036854775807"},
      {"i8 overflow", kInt64, "9223372036854775808", std::nullopt},
      {"whole number with a point", kInt32, "1.0", std::nullopt},
      {"string of its width", kTax, "8", "8"},
      {"string longer than its width is refused, not cut", kTax, "10", std::nullopt},
      {"width counts characters, not bytes", kText3, "ŠĐČ", "ŠĐČ"},
      {"control character XML cannot hold", kText9,
       "a\x01"
       "b",
       std::nullopt},
      {"date carried through", kDate, "20090314", "20090314"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a reason left by an earlier case cannot pass for the reason
    // of this one.
    std::string why;
    EXPECT_EQ(CanonicalValue(c.field, c.text, &why), c.canonical) << c.name;
    if (!c.canonical) {
      EXPECT_FALSE(why.empty()) << c.name;
    }
  }
}

TEST(DataPacketValue, ErrorNamesTheFieldAndLeavesTheValue) {
  DataPacket packet({kCena});
  const auto row = packet.AppendRow();
  packet.SetValue(row, 0, "1.5");
  try {
    packet.SetValue(row, 0, "1,5");
    // Reached only if the comma was accepted. FAIL records the failure and returns from the test;
    // it does not throw, so the catch below is not involved.
    FAIL() << "decimal comma accepted";
  } catch (const LinkError& error) {
    EXPECT_EQ(std::string(error.what()), "Polje CENA: '1,5' nije ispravan broj");
  }
  // The refused value must not touch the old one: the cell still holds 1.50 from the first
  // SetValue.
  EXPECT_EQ(packet.Value(row, 0), "1.50");
  EXPECT_EQ(packet.CurrencyValue(row, 0), Currency::Parse("1.5"));
  // Setting an empty text clears the cell to null, which is how callers erase a value.
  packet.SetValue(row, 0, "");
  EXPECT_EQ(packet.Value(row, 0), std::nullopt);
}

TEST(DataPacketFields, RefusesUnusableFieldLists) {
  // Names must be present, start with something other than a digit, contain no blank and be unique
  // without regard to case, so ART_ID and art_id clash. Strings need a width from 1 to
  // kMaxStringWidth, and the decimals of a fixed number may not exceed its digits.
  const std::vector<std::vector<Field>> cases = {
      {{"", FieldType::String, 1, 0, false}},
      {{"1ABC", FieldType::String, 1, 0, false}},
      {{"A B", FieldType::String, 1, 0, false}},
      {{"ART_ID", FieldType::String, 20, 0, false}, {"art_id", FieldType::String, 20, 0, false}},
      {{"S", FieldType::String, 0, 0, false}},
      {{"S", FieldType::String, kMaxStringWidth + 1, 0, false}},
      {{"F", FieldType::FixedFmt, 19, 2, false}},
      {{"F", FieldType::FixedFmt, 10, 11, false}},
  };
  // The streamed name tells which list was wrongly accepted; front() is valid because each list
  // has at least one field.
  for (const auto& fields : cases) EXPECT_THROW(DataPacket{fields}, LinkError) << fields.front().name;
}

// Builds an empty packet with five article fields. It is returned by value, so each test fills its
// own rows.
DataPacket KindA() {
  return DataPacket({{"ART_ID", FieldType::String, 20, 0, false},
                     {"TAX_ID", FieldType::String, 1, 0, false},
                     {"PLU_NAZIV", FieldType::String, 40, 0, false},
                     {"CENA", FieldType::FixedFmt, 10, 2, false},
                     {"KOLICINA", FieldType::FixedFmt, 10, 3, false}});
}

TEST(DataPacketXml, WritesTheClientDataSetForm) {
  DataPacket packet = KindA();
  const auto row = packet.AppendRow();
  packet.SetValue(row, 0, "101");
  packet.SetValue(row, 2, "Beli \"hleb\" & <so>");
  packet.SetValue(row, 3, "12.5");
  // TAX_ID and KOLICINA were never set, and a null is written by leaving its attribute out. The
  // comparison covers the whole text, so the order of attributes, the escapes and the final
  // newline are fixed too.
  EXPECT_EQ(packet.ToXml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"ART_ID\" fieldtype=\"string\" WIDTH=\"20\"/>"
            "<FIELD attrname=\"TAX_ID\" fieldtype=\"string\" WIDTH=\"1\"/>"
            "<FIELD attrname=\"PLU_NAZIV\" fieldtype=\"string\" WIDTH=\"40\"/>"
            "<FIELD attrname=\"CENA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"2\"/>"
            "<FIELD attrname=\"KOLICINA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"3\"/>"
            "</FIELDS><PARAMS LCID=\"0\"/></METADATA><ROWDATA>"
            "<ROW ART_ID=\"101\" PLU_NAZIV=\"Beli &quot;hleb&quot; &amp; &lt;so&gt;\" CENA=\"12.50\"/>"
            "</ROWDATA></DATAPACKET>\n");
}

TEST(DataPacketXml, WritesRequiredAndTheStableTypeNames) {
  const DataPacket packet({{"TEKST", FieldType::String, 50, 0, true},
                           {"A", FieldType::Int16, 0, 0, false},
                           {"B", FieldType::UInt16, 0, 0, false},
                           {"C", FieldType::Int32, 0, 0, false},
                           {"D", FieldType::Int64, 0, 0, false},
                           {"E", FieldType::Float64, 0, 0, false},
                           {"F", FieldType::Boolean, 0, 0, false},
                           {"G", FieldType::Date, 0, 0, false},
                           {"H", FieldType::DateTime, 0, 0, false}});
  const std::string xml = packet.ToXml();
  EXPECT_THAT(xml, HasSubstr("<FIELD attrname=\"TEKST\" fieldtype=\"string\" WIDTH=\"50\" required=\"true\"/>"));
  // The quotes are part of the searched text, so "i2" cannot be satisfied by the "ui2" of another
  // field.
  for (const char* type :
       {"\"i2\"", "\"ui2\"", "\"i4\"", "\"i8\"", "\"r8\"", "\"boolean\"", "\"date\"", "\"dateTime\""}) {
    EXPECT_THAT(xml, HasSubstr(std::string("fieldtype=") + type));
  }
  // The packet has no rows, so this equality is about the field list: names, types, width and the
  // required mark must all survive.
  EXPECT_EQ(DataPacket::FromXml(xml), packet);
}

TEST(DataPacketXml, ReadsBackWhatItWrites) {
  DataPacket packet = KindA();
  // Empty texts become nulls, which must return as nulls. The tab and line breaks matter because
  // an XML parser turns raw ones inside an attribute into blanks; they survive only when written
  // as character references.
  for (const auto& values : std::vector<std::vector<std::string>>{
           {"101", "2", "Šljivovica \"Stara\"\tčaša", "990000", "-2"},
           {"KRAJBONA", "", "", "", ""},
           {"PAY_1", "", "line\nbreak\r\nand cr", "100.5", ""},
       }) {
    const auto row = packet.AppendRow();
    for (std::size_t k = 0; k < values.size(); ++k) packet.SetValue(row, k, values[k]);
  }
  const DataPacket back = DataPacket::FromXml(packet.ToXml());
  EXPECT_EQ(back, packet);
  // Spells out the line breaks, so that a change made to both packets alike, such as dropping the
  // carriage return, would still be noticed.
  EXPECT_EQ(back.Value(2, 2), "line\nbreak\r\nand cr");
}

TEST(DataPacketXml, ReadsPacketsOfOtherWriters) {
  // Whitespace between elements, attribute order, a change-log state of
  // "inserted", an empty ROWDATA written out in full, other PARAMS.
  const DataPacket packet = DataPacket::FromXml(
      "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
      "<DATAPACKET Version=\"2.0\">\r\n <METADATA>\r\n  <FIELDS>\r\n"
      "   <FIELD fieldtype=\"string\" WIDTH=\"3\" attrname=\"KOMANDA\" required=\"true\"></FIELD>\r\n"
      "   <FIELD attrname=\"TEKST\" fieldtype=\"string\" WIDTH=\"40\" />\r\n"
      "  </FIELDS>\r\n  <PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1033\"/>\r\n </METADATA>\r\n"
      " <ROWDATA>\r\n  <ROW RowState=\"4\" KOMANDA=\"210\"/>\r\n  <ROW KOMANDA=\"100\" TEKST=\"x\"></ROW>\r\n"
      " </ROWDATA>\r\n</DATAPACKET>\r\n");
  // Stops the test here if the count is wrong, since the lines below index into the fields.
  ASSERT_EQ(packet.FieldCount(), 2u);
  EXPECT_TRUE(packet.Fields()[0].required);
  ASSERT_EQ(packet.RowCount(), 2u);
  // RowState describes the row and is not a field, so it neither counts as a value nor causes an
  // unknown field error.
  EXPECT_EQ(packet.Value(0, 0), "210");
  EXPECT_EQ(packet.Value(0, 1), std::nullopt);
  EXPECT_EQ(packet.Value(1, 1), "x");
}

struct MalformedCase {
  const char* name;
  std::string xml;
  // A part of the message that must appear. An empty one matches any text, so for those cases only
  // the common start of the message is checked.
  const char* reason;
};

// Wraps the given fields and rows in a complete packet, so that a case can differ from a good
// document in a single place.
std::string Packet(const std::string& fields, const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
         fields + "</FIELDS><PARAMS LCID=\"0\"/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}
const std::string kCenaField = "<FIELD attrname=\"CENA\" fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"2\"/>";

TEST(DataPacketXml, RefusesMalformedPacketsWithAClearText) {
  // The truncated case ends inside the METADATA end tag, at character 200. For two ROWDATA, the
  // insert position is 13 characters before the end, the length of "</DATAPACKET>", so the second
  // element follows the first inside the root. A width of "w" fails as a number, while -1 and
  // 2000000000 are read and then fail the range check.
  const MalformedCase cases[] = {
      {"empty text", "", "Premature end of document"},
      {"not XML", "CENA,12.50", ""},
      {"other root", "<DATA/>", "nedostaje element DATAPACKET"},
      {"wrong version", "<DATAPACKET Version=\"1.0\"/>", "Version"},
      {"no metadata", "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", "nedostaje element METADATA"},
      {"truncated", Packet(kCenaField, "<ROW CENA=\"1\"/>").substr(0, 200), ""},
      {"unknown field type", Packet("<FIELD attrname=\"X\" fieldtype=\"bin.hex\"/>", ""), "nepoznat tip 'bin.hex'"},
      {"string without width", Packet("<FIELD attrname=\"X\" fieldtype=\"string\"/>", ""), "WIDTH"},
      {"width not a number", Packet("<FIELD attrname=\"X\" fieldtype=\"string\" WIDTH=\"w\"/>", ""), "WIDTH"},
      {"negative width", Packet("<FIELD attrname=\"X\" fieldtype=\"string\" WIDTH=\"-1\"/>", ""), "duzina"},
      {"huge width", Packet("<FIELD attrname=\"X\" fieldtype=\"string\" WIDTH=\"2000000000\"/>", ""), "duzina"},
      {"nested data set", Packet("<FIELD attrname=\"X\" fieldtype=\"string\" WIDTH=\"1\"><FIELDS/></FIELD>", ""),
       "sadrzaj"},
      {"field twice", Packet(kCenaField + kCenaField, ""), "ponavlja"},
      {"value of no field", Packet(kCenaField, "<ROW CENA=\"1\" KOLICINA=\"2\"/>"), "nepostojeceg polja KOLICINA"},
      {"value not a number", Packet(kCenaField, "<ROW CENA=\"1,5\"/>"), "Polje CENA: '1,5' nije ispravan broj"},
      {"change log modification", Packet(kCenaField, "<ROW RowState=\"8\" CENA=\"1\"/>"), "RowState 8"},
      {"something else in ROWDATA", Packet(kCenaField, "<RECORD/>"), "samo ROW"},
      {"text after the root", Packet(kCenaField, "") + "x", ""},
      {"two ROWDATA", Packet(kCenaField, "").insert(Packet(kCenaField, "").size() - 13, "<ROWDATA/>"), "jedan ROWDATA"},
      {"control character reference", Packet(kCenaField, "<ROW CENA=\"&#1;\"/>"), ""},
      {"external entity",
       "<!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + Packet(kCenaField, "<ROW CENA=\"&x;\"/>"),
       ""},
  };
  for (const auto& c : cases) {
    try {
      DataPacket::FromXml(c.xml);
      // ADD_FAILURE goes on to the next case where FAIL would leave the test, so one run reports
      // all packets that were wrongly accepted.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LinkError& error) {
      // Each message must start with the operator's text and a line number, whether the parser or
      // the packet rules refused the document.
      EXPECT_THAT(error.what(), HasSubstr("Neispravan XML paket podataka (linija ")) << c.name;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.name;
    }
  }
}

TEST(DataPacketXml, RefusesABillionLaughs) {
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\">";
  char previous = 'a';
  // Each entity repeats the one before it ten times, with previous trailing name by one letter.
  // From the ten characters of a, nine steps lead to j, which would stand for 10,000,000,000
  // characters, though the text itself stays below one kilobyte.
  for (char name = 'b'; name <= 'j'; ++name, ++previous) {
    xml += std::string("<!ENTITY ") + name + " \"";
    for (int i = 0; i < 10; ++i) xml += std::string("&") + previous + ";";
    xml += "\">";
  }
  xml += "]>" + Packet("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>", "<ROW S=\"&j;\"/>");
  EXPECT_THROW(DataPacket::FromXml(xml), LinkError);
}

}  // namespace
}  // namespace kalvento
