/*
 * Checks how a data packet becomes TXT, CSV or DBF. The text formats are first tested in memory
 * through TxtText and CsvText, then ExportFromXml is run on saved XML files to check the choice of
 * format, the code page and what remains in the folder. The last test sends a CSV export back
 * through the incoming conversion, so writer and reader must agree on quoting and empty values.
 */
#include "ExportConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommaText.h"
#include "LinkError.h"
#include "P00_convert.h"
#include "P01_dbf.h"
#include "TempDir.h"

namespace kalvento {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Of the exported formats tested here, the DBF is the one whose expected bytes contain the date:
// 2009 gives year byte 109.
const FixedClock kClock({2009, 3, 14, 23, 59, 59, 0});

DataPacket Sales() {
  DataPacket packet({{"BON_ID", FieldType::Int32, 0, 0, false},
                     {"CENA", FieldType::FixedFmt, 10, 2, false},
                     {"NAZIV", FieldType::String, 5, 0, false}});
  const auto row = packet.AppendRow();
  packet.SetValue(row, 0, "5");
  packet.SetValue(row, 1, "12.5");
  packet.SetValue(row, 2, "ABC");
  return packet;
}

// Numbers are right-aligned and texts left-aligned with no separator, so column widths alone tell
// a reader where a value starts. The integer column has size 0 and still takes 10 places.
TEST(ExportTxt, FormatsEachValueByItsColumnType) {
  EXPECT_EQ(TxtText(Sales()), "         5     12.50ABC  \r\n");  // 25 characters and CR LF
}

TEST(ExportTxt, WidthsNullsAndTypesWithoutSize) {
  DataPacket packet({{"SMALL", FieldType::Int16, 0, 0, false},
                     {"IZNOS", FieldType::FixedFmt, 15, 2, false},
                     {"KOL", FieldType::FixedFmt, 6, 3, false},
                     {"NAZIV", FieldType::String, 4, 0, false},
                     {"BIG", FieldType::Int64, 0, 0, false},
                     {"DTM", FieldType::DateTime, 0, 0, false},
                     {"WIDE", FieldType::Int32, 0, 0, false}});
  auto row = packet.AppendRow();  // all null: numbers as 0, texts as blanks
  // The first row is left untouched on purpose; from here on the variable refers to the second
  // row.
  row = packet.AppendRow();
  packet.SetValue(row, 0, "-32768");
  packet.SetValue(row, 1, "-9900000");
  packet.SetValue(row, 2, "0.1235");  // more decimals than the column: rounded half away from zero
  // Four characters but five bytes in UTF-8; the text fills its column of 4 without being cut, so
  // the width counts characters.
  packet.SetValue(row, 3, "Šlji");
  // Int64 and DateTime have no width in this format: both values are set, yet the expected line
  // goes straight from the name to the last number.
  packet.SetValue(row, 4, "123");
  packet.SetValue(row, 5, "20090314T23:59:59000");
  // Its 11 characters make this line one longer than the first, 46 instead of 45.
  packet.SetValue(row, 6, "-2147483648");  // wider than ten: printed whole, like printf
  EXPECT_EQ(TxtText(packet),
            "         0           0.00 0.000             0\r\n"
            "    -32768    -9900000.00 0.124Šlji-2147483648\r\n");
}

// Quotes appear around values with a comma or a quote, and inner quotes are doubled. Unset values
// stay empty between their commas, numbers included, whereas TXT prints them as 0.
TEST(ExportCsv, QuotesWhereNeededAndLeavesEmptyValuesEmpty) {
  DataPacket packet({{"ART_ID", FieldType::String, 20, 0, false},
                     {"PLU_NAZIV", FieldType::String, 40, 0, false},
                     {"TAX_ID", FieldType::String, 1, 0, false},
                     {"CENA", FieldType::FixedFmt, 10, 2, false}});
  auto row = packet.AppendRow();
  packet.SetValue(row, 0, "101");
  packet.SetValue(row, 1, "Sok 0,5 l");
  packet.SetValue(row, 3, "120");
  row = packet.AppendRow();
  packet.SetValue(row, 1, "Kafa \"Zlatna\"");
  EXPECT_EQ(CsvText(packet), "101,\"Sok 0,5 l\",,120.00\r\n,\"Kafa \"\"Zlatna\"\"\",,\r\n");

  // With a single column an empty value would leave a blank line, so it is written as a pair of
  // quotes. A packet without rows gives no text at all, not even a line of column names.
  DataPacket single({{"TEKST", FieldType::String, 5, 0, false}});
  single.AppendRow();
  EXPECT_EQ(CsvText(single), "\"\"\r\n");
  EXPECT_EQ(CsvText(DataPacket({{"TEKST", FieldType::String, 5, 0, false}})), "");
}

TEST(ExportFromXml, WritesTheFormatBesideTheXmlInTheCodePage) {
  TempDir dir;
  DataPacket packet = Sales();
  // Two letters outside ASCII show the code page: each is one byte in CP1250, so the TXT column of
  // 5 gets four bytes and one blank.
  packet.SetValue(0, 2, "Čaša");
  const auto xml = dir / "ZA00317.xml";
  packet.SaveFile(xml);

  // The format name is given in lower, upper and mixed case in this test, while the file
  // extensions come out in lower case.
  ExportFromXml(xml, "csv", "CP1250", kClock);
  EXPECT_EQ(ReadBytes(dir / "ZA00317.csv"),
            "5,12.50,\xC8"
            "a\x9A"
            "a\r\n");
  ExportFromXml(xml, "TXT", "CP1250", kClock);
  EXPECT_EQ(ReadBytes(dir / "ZA00317.txt"),
            "         5     12.50\xC8"
            "a\x9A"
            "a \r\n");
  ExportFromXml(xml, "DBF", "CP1250", kClock);
  EXPECT_EQ(Dbf((dir / "ZA00317.dbf").string()).RowText(0), "5,12.50,Čaša");
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(dir / "ZA00317.dbf")[1]), 109);

  ExportFromXml(xml, "Xml", "CP1250", kClock);
  // Four entries are the XML and its three exports, so asking for XML added no file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 4);
  EXPECT_EQ(DataPacket::LoadFile(xml), packet);  // the XML file stays as it was
}

// An unknown format name is not an error but falls back to DBF.
TEST(ExportFromXml, AnyOtherFormatIsDbf) {
  TempDir dir;
  Sales().SaveFile(dir / "X.xml");
  ExportFromXml(dir / "X.xml", "dbase", "CP1250", kClock);
  EXPECT_TRUE(std::filesystem::exists(dir / "X.dbf"));
}

// The failure must come before any output is created, and the source must survive it.
TEST(ExportFromXml, ABrokenXmlFailsAndStays) {
  TempDir dir;
  WriteBytes(dir / "ZB1.xml", "<DATAPACKET");
  EXPECT_THROW(ExportFromXml(dir / "ZB1.xml", "CSV", "CP1250", kClock), LinkError);
  EXPECT_FALSE(std::filesystem::exists(dir / "ZB1.csv"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ZB1.xml"));
}

TEST(ExportRoundTrip, PacketToCsvAndBackThroughTheConversionGivesTheValues) {
  TempDir dir;
  DataPacket packet = TFormConvert::FieldList(FileKind::A);
  // The rows gather what a CSV can easily lose: a comma inside a text, quotes at its start, blanks
  // at both ends, empty numbers and an empty first column.
  for (const auto& values : std::vector<std::vector<std::string>>{
           {"101", "2", "Beli hleb, 500 g", "45.5", "2"},
           {"102", "", "\"Najbolja\" kafa", "", "-0.125"},
           {"KRAJBONA", "", "", "", ""},
           {"", "", " razmak ", "0.01", ""},
       }) {
    const auto row = packet.AppendRow();
    for (std::size_t k = 0; k < values.size(); ++k) packet.SetValue(row, k, values[k]);
  }
  packet.SaveFile(dir / "ABC_rt.xml");
  ExportFromXml(dir / "ABC_rt.xml", "CSV", "CP1250", kClock);
  // With the XML gone, the packet loaded at the end can come only from the CSV.
  std::filesystem::remove(dir / "ABC_rt.xml");

  TFormConvert("CP1250").ConvertToMlx(dir / "ABC_rt.csv");
  EXPECT_EQ(DataPacket::LoadFile(dir / "ABC_rt.mlx"), packet);
}

}  // namespace
}  // namespace kalvento
