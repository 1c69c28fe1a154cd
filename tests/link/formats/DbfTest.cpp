/*
 * Pins down the dBASE file format from both sides. The write tests save a packet into a temporary
 * folder and compare raw bytes at fixed offsets, while the read tests feed hand-built bytes to the
 * reader, including headers that contradict their file. The last tests join the two: one reads the
 * written file back into a packet, the other lets the Python library dbfread judge it. A shared
 * packet and a fixed clock keep the bytes reproducible, so a change to either moves offsets and
 * expected texts in several tests.
 */
#include "P01_dbf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "CommaText.h"
#include "LinkError.h"
#include "TempDir.h"

namespace kalvento {
namespace {

using ::testing::HasSubstr;
using testing::NoRoomForWriting;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The date lands in bytes 1 to 3 of the header, so the layout test and the dbfread test both
// depend on this exact day.
const FixedClock kMarch2024({2024, 3, 14, 12, 0, 0, 0});

// The amounts are given with fewer decimals than their columns, so the tests see the writer fill
// them up (12.5 becomes 12.50). The second row leaves kolicina unset, which covers a null number:
// blanks in the file, None in dbfread.
DataPacket ArticlesWithAmounts() {
  DataPacket packet({{"art_id", FieldType::String, 20, 0, false},
                     {"cena", FieldType::FixedFmt, 15, 2, false},
                     {"kolicina", FieldType::FixedFmt, 15, 3, false}});
  auto row = packet.AppendRow();
  packet.SetValue(row, 0, "101");
  packet.SetValue(row, 1, "12.5");
  packet.SetValue(row, 2, "2");
  row = packet.AppendRow();
  packet.SetValue(row, 0, "Beli hleb");
  packet.SetValue(row, 1, "-990000");
  return packet;
}

// Reads a little-endian 16-bit value; the caller must make sure that at + 1 is still inside the
// string. The casts through unsigned char matter where char is signed: the header length 129 is
// stored as 0x81 0x00, and 0x81 would otherwise be extended to a negative number.
unsigned U16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

TEST(DbfWrite, LaysOutHeaderDescriptorsAndRecords) {
  TempDir dir;
  Dbf::Write((dir / "ZA00317.dbf").string(), ArticlesWithAmounts(), "CP1250", kMarch2024);
  const std::string bytes = ReadBytes(dir / "ZA00317.dbf");

  ASSERT_EQ(bytes.size(), 232u);  // 32 + 3 x 32 + 1 + 2 x 51 + 1
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 124);  // 2024 - 1900
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 14);
  // The record count takes four bytes, low byte first. The explicit length is needed because the
  // literal contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
  // 32 + 3 x 32 + 1 = 129 is also the offset of the first record; the second starts at 129 + 51 =
  // 180.
  EXPECT_EQ(U16(bytes, 8), 129u);
  // One byte for the deletion flag, then 20 + 15 + 15 for the fields.
  EXPECT_EQ(U16(bytes, 10), 51u);
  EXPECT_EQ(bytes.substr(12, 20), std::string(20, '\0'));

  const std::string art = bytes.substr(32, 32);
  // A name is filled with zero bytes up to 11, and the type letter follows directly at offset 11.
  EXPECT_EQ(art.substr(0, 11), std::string("art_id\0\0\0\0\0", 11));
  EXPECT_EQ(art[11], 'C');
  EXPECT_EQ(art[16], 20);
  EXPECT_EQ(art[17], 0);
  const std::string cena = bytes.substr(64, 32);
  EXPECT_EQ(cena[11], 'N');
  EXPECT_EQ(cena[16], 15);
  EXPECT_EQ(cena[17], 2);
  const std::string kolicina = bytes.substr(96, 32);
  EXPECT_EQ(kolicina.substr(0, 11), std::string("kolicina\0\0\0", 11));
  EXPECT_EQ(kolicina[16], 15);
  EXPECT_EQ(kolicina[17], 3);
  EXPECT_EQ(bytes[128], '\x0D');

  // The leading blank is the deletion flag. Numbers stand at the left of their field with blanks
  // after them, just like texts: "12.50" starts at offset 21 of the record, followed by ten
  // blanks.
  EXPECT_EQ(bytes.substr(129, 51), " 101                 12.50          2.000          ");
  EXPECT_EQ(bytes.substr(180, 51), " Beli hleb           -990000.00                    ");
  EXPECT_EQ(bytes[231], '\x1A');
}

// The year has a single byte, so it wraps: 2156 - 1900 = 256 is stored as 0.
TEST(DbfWrite, YearByteIsYearMinus1900) {
  TempDir dir;
  for (const auto& [year, expected] : {std::pair{2009, 109}, std::pair{2024, 124}, std::pair{2156, 0}}) {
    Dbf::Write((dir / "y.dbf").string(), ArticlesWithAmounts(), "CP1250", FixedClock({year, 1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(static_cast<unsigned char>(ReadBytes(dir / "y.dbf")[1]), expected) << year;
  }
}

TEST(DbfWrite, EmptyDataSetHasHeaderDescriptorsAndEndMarkOnly) {
  TempDir dir;
  const DataPacket empty({{"TEKST", FieldType::String, 50, 0, true}});
  Dbf::Write((dir / "e.dbf").string(), empty, "CP1250", kMarch2024);
  const std::string bytes = ReadBytes(dir / "e.dbf");
  ASSERT_EQ(bytes.size(), 32u + 32u + 1u + 1u);
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
  // With no records the end mark follows the descriptor terminator at once.
  EXPECT_EQ(bytes.substr(64), "\x0D\x1A");
  EXPECT_EQ(Dbf((dir / "e.dbf").string()).RecordCount(), 0u);
}

// Integer columns carry no size of their own and become numeric fields of width 10. Int64 and
// DateTime become character fields of length 0, so their values, though set below, leave no trace
// in the record.
TEST(DbfWrite, MapsColumnTypesToFields) {
  TempDir dir;
  DataPacket packet({{"BON_ID", FieldType::Int32, 0, 0, false},
                     {"SMALL", FieldType::Int16, 0, 0, false},
                     {"WORD", FieldType::UInt16, 0, 0, false},
                     {"BIG", FieldType::Int64, 0, 0, false},
                     {"WHEN", FieldType::DateTime, 0, 0, false},
                     {"LONGTEXT", FieldType::String, 300, 0, false},
                     {"A_NAME_LONGER_THAN_11", FieldType::String, 1, 0, false}});
  const auto row = packet.AppendRow();
  packet.SetValue(row, 0, "2147483647");
  packet.SetValue(row, 3, "123");
  packet.SetValue(row, 4, "20090314T23:59:59000");
  Dbf::Write((dir / "t.dbf").string(), packet, "CP1250", kMarch2024);
  const std::string bytes = ReadBytes(dir / "t.dbf");
  // Descriptors are 32 bytes each and start right after the 32-byte header, so number i begins at
  // 32 + 32 * i.
  auto descriptor = [&](int i) { return bytes.substr(32 + 32 * static_cast<std::size_t>(i), 32); };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(descriptor(i)[11], 'N') << i;
    EXPECT_EQ(descriptor(i)[16], 10) << i;
  }
  for (int i = 3; i < 5; ++i) {  // no size: a character field of length 0
    EXPECT_EQ(descriptor(i)[11], 'C') << i;
    EXPECT_EQ(U16(descriptor(i), 16), 0u) << i;
  }
  // 300 is 0x012C: byte 16 holds 0x2C and byte 17 holds 0x01. In a character field byte 17 is
  // therefore the high half of the length, where a numeric field keeps its decimals.
  EXPECT_EQ(U16(descriptor(5), 16), 300u);  // low and high byte of the 16-bit length
  // A name of 11 or more characters fills the whole name area and has no zero byte to end it.
  EXPECT_EQ(descriptor(6).substr(0, 11), "A_NAME_LONG");
  // Flag, three integers of 10, the long text and the one-character field; the two zero-length
  // fields add nothing.
  EXPECT_EQ(U16(bytes, 10), 1u + 30u + 300u + 1u);
  // Seven fields give six commas even though the zero-length ones hold nothing, so values keep
  // their column positions.
  EXPECT_EQ(Dbf((dir / "t.dbf").string()).RowText(0), "2147483647,,,,,,");
}

TEST(DbfWrite, WritesTextsInTheCodePageAndCutsThemToTheirField) {
  TempDir dir;
  DataPacket packet({{"NAZIV", FieldType::String, 12, 0, false}});
  // The text is 16 bytes in UTF-8 but 12 in CP1250, so it fits the field exactly only if the width
  // is measured after the conversion.
  packet.SetValue(packet.AppendRow(), 0, "Čokolada Ţ €");
  Dbf::Write((dir / "c.dbf").string(), packet, "CP1250", kMarch2024);
  // The offset skips the header, one descriptor, the terminator and the deletion flag.
  EXPECT_EQ(ReadBytes(dir / "c.dbf").substr(32 + 32 + 1 + 1, 12), "\xC8okolada \xDE \x80");
  EXPECT_EQ(Dbf((dir / "c.dbf").string()).RowText(0), "\"Čokolada Ţ €\"");

  // In a code page of more than one byte per character a text can outgrow
  // its field: it is cut, never allowed to push the record out of its length.
  DataPacket wide({{"NAZIV", FieldType::String, 4, 0, false}, {"X", FieldType::String, 1, 0, false}});
  const auto row = wide.AppendRow();
  // Four letters of two bytes each make 8 bytes for a field of 4, so two letters remain. The x in
  // the next field shows that its position did not shift.
  wide.SetValue(row, 0, "ČČČČ");
  wide.SetValue(row, 1, "x");
  Dbf::Write((dir / "u.dbf").string(), wide, "UTF-8", kMarch2024);
  const std::string bytes = ReadBytes(dir / "u.dbf");
  EXPECT_EQ(bytes.size(), 32u + 64u + 1u + 6u + 1u);
  EXPECT_EQ(bytes.substr(32 + 64 + 1, 6), " ČČx");
}

// Texts are cut to their field, but a cut number would be a different number, so the write fails
// instead. The message gives the column, the formatted value and the width.
TEST(DbfWrite, ANumberThatDoesNotFitFailsNamingTheColumn) {
  TempDir dir;
  DataPacket packet({{"ART_ID", FieldType::String, 5, 0, false}, {"IZNOS", FieldType::FixedFmt, 10, 2, false}});
  packet.SetValue(packet.AppendRow(), 1, "-99999999.99");  // 12 characters in a field of 10
  try {
    Dbf::Write((dir / "n.dbf").string(), packet, "CP1250", kMarch2024);
    FAIL() << "written";
  } catch (const LinkError& error) {
    EXPECT_EQ(std::string(error.what()), "DBF Error - field IZNOS: value -99999999.99 longer than 10 characters!");
  }
}

// The bound is tested from both sides: 101 fields are refused with no file left behind, and after
// pop_back exactly 100 are written.
TEST(DbfWrite, RefusesMoreThanOneHundredFieldsBeforeCreatingTheFile) {
  TempDir dir;
  std::vector<Field> fields;
  for (int i = 0; i < 101; ++i) fields.push_back({"F" + std::to_string(i), FieldType::String, 1, 0, false});
  EXPECT_THROW(Dbf::Write((dir / "w.dbf").string(), DataPacket(fields), "CP1250", kMarch2024), LinkError);
  EXPECT_FALSE(std::filesystem::exists(dir / "w.dbf"));
  fields.pop_back();
  Dbf::Write((dir / "w.dbf").string(), DataPacket(fields), "CP1250", kMarch2024);
  EXPECT_EQ(ReadBytes(dir / "w.dbf").size(), 32u + 100u * 32u + 1u + 1u);
}

TEST(DbfWrite, CannotCreateTheFile) {
  TempDir dir;
  try {
    Dbf::Write((dir / "no-such-folder" / "x.dbf").string(), ArticlesWithAmounts(), "CP1250", kMarch2024);
    FAIL();
  } catch (const LinkError& error) {
    EXPECT_EQ(std::string(error.what()), "DBF Error - create file!");
  }
}

// A full disk, as the process meets it: no byte more may be written. The
// file under the name stays as it was.
TEST(DbfWrite, FullDiskFailsWithTheTextOfTheStep) {
  TempDir dir;
  const std::filesystem::path target = dir / "x.dbf";
  WriteBytes(target, "old");
  {
    // The limit applies to the whole process, so it is confined to this block and lifted before
    // the checks below.
    const NoRoomForWriting full;
    try {
      Dbf::Write(target.string(), ArticlesWithAmounts(), "CP1250", kMarch2024);
      FAIL();
    } catch (const LinkError& error) {
      EXPECT_EQ(std::string(error.what()), "DBF Error - fixed header!");
    }
  }
  EXPECT_EQ(ReadBytes(target), "old");
  // A single entry in the folder means that the failed write left no partial or temporary file
  // beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Builds dBASE bytes by hand, to read what other writers might produce.
struct HandDbf {
  std::vector<std::pair<char, unsigned>> fields;  // type, width
  std::vector<std::string> records;               // each record's bytes, flag included

  // Assembles header, descriptors, terminator, records and end mark. Nothing checks the records
  // against the fields, so the caller must pad each one to 1 plus the sum of the widths. The count
  // goes into one byte only, which limits a test to 255 records.
  std::string Bytes() const {
    std::string bytes(32, '\0');
    bytes[0] = '\x03';
    const auto put16 = [&](std::size_t at, std::size_t v) {
      bytes[at] = static_cast<char>(v & 0xFF);
      bytes[at + 1] = static_cast<char>(v >> 8);
    };
    bytes[4] = static_cast<char>(records.size());
    put16(8, 32 * fields.size() + 33);
    std::size_t length = 1;
    for (const auto& [type, width] : fields) {
      std::string d(32, '\0');
      // Every field gets the same name, which does no harm here because the tests compare values
      // by position.
      d[0] = 'F';
      d[11] = type;
      // The width is split over bytes 16 and 17 for every type, so a numeric field below 256 wide
      // ends up with 0 decimals.
      d[16] = static_cast<char>(width & 0xFF);
      d[17] = static_cast<char>(width >> 8);
      bytes += d;
      length += width;
    }
    // The record length is known only after the loop over the fields, so it is patched into the
    // header afterwards.
    put16(10, length);
    bytes += '\x0D';
    for (const auto& r : records) bytes += r;
    return bytes + '\x1A';
  }
};

// The amounts here are right-aligned, unlike those the project's own writer produces; trimming
// both ends makes the reader accept either. The blank number in the third record comes back as an
// empty value, not as 0.
TEST(DbfRead, GivesOneCommaTextLinePerRecord) {
  const HandDbf dbf{
      {{'C', 10}, {'N', 6}, {'C', 4}},
      {std::string(" ") + "Beli hleb " + "  12.5" + "x   ", std::string("*") + "KRAJBONA  " + "     0" + "    ",
       std::string(" ") + "\"Q\", x    " + "      " + "y\x01  "}};
  const Dbf read = Dbf::FromBytes(dbf.Bytes());
  ASSERT_EQ(read.RecordCount(), 3u);
  EXPECT_EQ(read.RowText(0), "\"Beli hleb\",12.5,x");  // a blank inside comes back quoted
  EXPECT_EQ(read.RowText(1), "KRAJBONA,0,");           // the deletion flag is not interpreted
  EXPECT_EQ(read.RowText(2), "\"\"\"Q\"\", x\",,y");   // ends trimmed of blanks and controls
  EXPECT_EQ(ReadCommaText(read.RowText(0)), (std::vector<std::string>{"Beli hleb", "12.5", "x"}));
}

TEST(DbfRead, RecordEndsAtItsFirstZeroByte) {
  // The count of 7 takes in the zero that ends the literal, giving the flag and two fields of
  // three bytes. The second field does contain "cd", yet it comes back empty because the record
  // stopped at the zero after "ab".
  const HandDbf dbf{{{'C', 3}, {'C', 3}}, {std::string(" ab\0cd", 7)}};
  EXPECT_EQ(Dbf::FromBytes(dbf.Bytes()).RowText(0), "ab,");
}

TEST(DbfRead, HeaderOfLength33HasNoFieldsAndEmptyLines) {
  // Each record consists of its deletion flag alone, so the record length is 1 and the rows are
  // still counted.
  const HandDbf dbf{{}, {" ", "*"}};
  const Dbf read = Dbf::FromBytes(dbf.Bytes());
  ASSERT_EQ(read.RecordCount(), 2u);
  EXPECT_EQ(read.RowText(0), "");
  EXPECT_EQ(read.RowText(1), "");
}

TEST(DbfRead, DecodesTheCodePage) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xC8a" would
  // be read as one escape, not as a byte and the letter a.
  const HandDbf dbf{{{'C', 8}},
                    {" \xC8"
                     "a\x9A"
                     "a    "}};
  EXPECT_EQ(Dbf::FromBytes(dbf.Bytes(), "CP1250").RowText(0), "Čaša");
  EXPECT_EQ(Dbf::FromBytes(dbf.Bytes(), "CP1251").RowText(0), "Иaљa");
}

struct Corruption {
  const char* name;
  std::function<void(std::string&)> apply;
};

TEST(DbfRead, RefusesAHeaderThatDoesNotMatchItsFile) {
  // The file is 114 bytes: a header of 97, two records of 1 + 4 + 3 = 8, and the end mark. The
  // cases below are measured against these numbers.
  const std::string good = HandDbf{{{'C', 4}, {'N', 3}}, {" abcd123", " efgh456"}}.Bytes();
  // Shows that the undamaged bytes are accepted, so a refusal below is due to the damage.
  ASSERT_NO_THROW(Dbf::FromBytes(good));
  const auto set16 = [](std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // Each case damages a copy of the good file. Record lengths 7 and 9 miss the true 8 on either
  // side, and three records would need 97 + 24 = 121 bytes. The count of four billion guards the
  // arithmetic: 4294967295 x 8 + 97 wraps to 89 in 32 bits, which would seem to fit into the 114
  // bytes.
  const Corruption cases[] = {
      {"shorter than a header", [](std::string& b) { b.resize(31); }},
      {"empty file", [](std::string& b) { b.clear(); }},
      {"header length below 33", [&](std::string& b) { set16(b, 8, 32); }},
      {"header length with bytes beyond the terminator", [&](std::string& b) { set16(b, 8, 32 * 2 + 34); }},
      {"header length past the end of the file", [&](std::string& b) { set16(b, 8, 32 * 50 + 33); }},
      {"more than 100 fields",
       [&](std::string& b) {
         // The file is enlarged to 4265 bytes and the terminator put at 3264, the last byte of the
         // announced header. The refusal then cannot come from a short file or a missing
         // terminator.
         set16(b, 8, 32 * 101 + 33);
         b.resize(32 * 101 + 33 + 1000, ' ');
         b[32 * 101 + 32] = '\x0D';
       }},
      {"no terminator after the descriptors", [](std::string& b) { b[32 + 64] = ' '; }},
      {"record length shorter than the fields", [&](std::string& b) { set16(b, 10, 7); }},
      {"record length longer than the fields", [&](std::string& b) { set16(b, 10, 9); }},
      {"a field wider than its record", [](std::string& b) { b[32 + 16] = 'x'; }},
      {"more records than the file holds", [](std::string& b) { b[4] = 3; }},
      {"record count of four billion", [](std::string& b) { b[4] = b[5] = b[6] = b[7] = '\xFF'; }},
      {"last record cut short", [](std::string& b) { b.resize(b.size() - 3); }},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.apply(bytes);
    try {
      Dbf::FromBytes(bytes);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LinkError& error) {
      EXPECT_EQ(std::string(error.what()), "DBF Error - read file!") << c.name;
    }
  }
}

TEST(DbfRead, MissingFileAndUnreadableFile) {
  TempDir dir;
  try {
    Dbf((dir / "none.dbf").string());
    FAIL();
  } catch (const LinkError& error) {
    EXPECT_EQ(std::string(error.what()), "DBF Error - open file!");
  }
  // A folder exists under the name but yields no bytes, so it gets past the open step and fails in
  // the read step, with a different text than a missing file.
  std::filesystem::create_directory(dir / "folder.dbf");
  try {
    Dbf((dir / "folder.dbf").string());
    FAIL();
  } catch (const LinkError& error) {
    EXPECT_EQ(std::string(error.what()), "DBF Error - read file!");
  }
}

TEST(DbfRoundTrip, PacketToDbfAndBackGivesTheValues) {
  TempDir dir;
  const DataPacket packet = ArticlesWithAmounts();
  Dbf::Write((dir / "r.dbf").string(), packet, "CP1250", kMarch2024);
  const Dbf read((dir / "r.dbf").string());
  ASSERT_EQ(read.RecordCount(), packet.RowCount());
  DataPacket back(packet.Fields());
  for (std::size_t i = 0; i < read.RecordCount(); ++i) {
    const auto row = back.AppendRow();
    const auto values = ReadCommaText(read.RowText(i));
    ASSERT_EQ(values.size(), packet.FieldCount());
    for (std::size_t k = 0; k < values.size(); ++k) back.SetValue(row, k, values[k]);
  }
  // The values come back in another form, "12.50" for "12.5" and an empty text for the unset
  // kolicina. The comparison therefore also relies on SetValue bringing both forms to the same
  // stored value.
  EXPECT_EQ(back, packet);
}

// Returns what the command prints, joined from pieces of up to 255 characters. The exit status is
// dropped, so a failure shows only in the text, which the caller has to compare.
std::string RunCommand(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "popen failed";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

TEST(DbfRoundTrip, AnIndependentReaderReadsTheFile) {
  TempDir dir;
  DataPacket packet = ArticlesWithAmounts();
  packet.SetValue(0, 0, "Čaša");
  const auto file = dir / "ZA00317.dbf";
  Dbf::Write(file.string(), packet, "CP1250", kMarch2024);
  // The script is passed to the shell inside double quotes, so it must not contain double quotes,
  // dollar signs or backquotes; Python strings in it use single quotes.
  const std::string script =
      "import dbfread, sys\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
      "print(t.date, [(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
      "for r in t: print(repr(r['art_id']), r['cena'], r['kolicina'])\n";
  // Error output is merged in, so a missing module or a Python traceback appears in the failed
  // comparison.
  const std::string output =
      RunCommand(std::string(KALVENTO_PYTHON3) + " -c \"" + script + "\" " + file.string() + " 2>&1");
  EXPECT_EQ(output,
            "2024-03-14 [('art_id', 'C', 20, 0), ('cena', 'N', 15, 2), ('kolicina', 'N', 15, 3)]\n"
            "'Čaša' 12.5 2.0\n"
            "'Beli hleb' -990000.0 None\n");
}

}  // namespace
}  // namespace kalvento
