/*
 * Runs the conversion of incoming files on real files in a temporary folder and checks the packet
 * or the operator's message that results. The fixture writes the given bytes, calls the converter
 * and then either loads the ".mlx" back or returns the error text. The start of the file name
 * picks the field list and the extension picks the reader, so the cases cover csv, txt, dbf and
 * xml input. Values are matched to fields by position, then brought to the canonical form of their
 * field.
 */
#include "P00_convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LinkError.h"
#include "P01_dbf.h"
#include "TempDir.h"

namespace kalvento {
namespace {

using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Convert serves the cases that must succeed and Failure those that must be refused. GoogleTest
// builds a new fixture for each test, so the folder and converter are not shared between tests.
class ConvertToMlx : public ::testing::Test {
 protected:
  // Converts a file of the given name and bytes and returns the packet read
  // back from the ".mlx" written beside it.
  DataPacket Convert(const std::string& name, std::string_view bytes) {
    // An error thrown by the conversion is not caught here, so it fails the test instead of
    // returning an empty packet.
    WriteBytes(dir_ / name, bytes);
    convert_.ConvertToMlx(dir_ / name);
    // replace_extension changes the path it is called on, so it works on a temporary, which lives
    // until LoadFile has returned.
    return DataPacket::LoadFile(std::filesystem::path(dir_ / name).replace_extension(".mlx"));
  }
  // The operator's text of a failed conversion ("" when it succeeded).
  std::string Failure(const std::string& name, std::string_view bytes) {
    WriteBytes(dir_ / name, bytes);
    // Catches LinkError alone; another exception type escapes and fails the test.
    try {
      convert_.ConvertToMlx(dir_ / name);
    } catch (const LinkError& error) {
      // Runs on each refusal, so every test that goes through Failure also proves that the input
      // bytes were not changed.
      EXPECT_EQ(ReadBytes(dir_ / name), bytes) << "the incoming file is left alone";
      return error.what();
    }
    return "";
  }

  TempDir dir_;
  // The code page decides how the bytes of csv and txt files become UTF-8; the expected texts with
  // Č, š and ž depend on it.
  TFormConvert convert_{"CP1250"};
};

TEST_F(ConvertToMlx, AcceptsALowerCaseCsvReceiptAndWritesTheMlxBesideIt) {
  const DataPacket packet = Convert("abc_0001.csv",
                                    "101,2,\"Beli hleb\",45.5,2\r\n"
                                    "KRAJBONA\r\n"
                                    "PAY_1,,,100\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "abc_0001.mlx"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "abc_0001.csv"));
  EXPECT_EQ(packet.Fields(), TFormConvert::FieldList(FileKind::A).Fields());
  ASSERT_EQ(packet.RowCount(), 3u);
  EXPECT_EQ(packet.RowAt(0), (Row{"101", "2", "Beli hleb", "45.50", "2.000"}));
  // Values missing at the end of a line and values left empty between commas both become null, not
  // an empty text or zero. Numbers are filled up to the scale of their field, so 45.5 becomes
  // 45.50 and 2 becomes 2.000.
  EXPECT_EQ(packet.RowAt(1), (Row{"KRAJBONA", {}, {}, {}, {}}));
  EXPECT_EQ(packet.RowAt(2), (Row{"PAY_1", {}, {}, "100.00", {}}));
  EXPECT_THAT(
      ReadBytes(dir_ / "abc_0001.mlx"),
      HasSubstr("<ROW ART_ID=\"101\" TAX_ID=\"2\" PLU_NAZIV=\"Beli hleb\" CENA=\"45.50\" KOLICINA=\"2.000\"/>"));
}

TEST_F(ConvertToMlx, AnUnquotedTwoWordNameShiftsTheValuesAndFails) {
  // A blank outside quotes separates values like a comma does. "Beli" becomes the name and "hleb"
  // lands in CENA; the line now has six values, yet the number error is reported, not the count.
  EXPECT_EQ(Failure("ABC_1.csv", "101,2,Beli hleb,45.50,2\r\n"), "Red 1 : Polje CENA: 'hleb' nije ispravan broj");
  EXPECT_EQ(Convert("ABC_1.csv", "101,2,\"Beli hleb\",45.50,2\r\n").Value(0, 2), "Beli hleb");
}

TEST_F(ConvertToMlx, LongFreeTextsAreCutToTheirFieldButCodesFail) {
  const std::string name45 = "Cokoladni keks sa lesnikom i punjenjem 200 gr";  // 45 characters
  // A name of 45 characters keeps its first 40. A code is refused instead, since a shortened code
  // could be that of another article.
  EXPECT_EQ(Convert("ABC_3.csv", "101,2,\"" + name45 + "\",1,1\n").Value(0, 2), name45.substr(0, 40));
  EXPECT_EQ(Convert("CMD_3.csv", "100,\"" + std::string(45, 'x') + "\"\n").Value(0, 1), std::string(40, 'x'));
  EXPECT_EQ(Failure("ABC_3.csv", std::string(21, '7') + ",2,Keks,1,1\n"),
            "Red 1 : Polje ART_ID: '" + std::string(21, '7') + "' je duze od 20 znakova");
}

TEST_F(ConvertToMlx, AnEmptyPriceStaysNull) {
  const DataPacket packet = Convert("ABC_2.csv", "101,2,Hleb,,2\n");
  EXPECT_EQ(packet.RowAt(0), (Row{"101", "2", "Hleb", {}, "2.000"}));
}

TEST_F(ConvertToMlx, KeepsQuantityDecimalsBeyondTheScaleForTheLineRules) {
  // The receipt check refuses 0.1234 with its own message; the conversion
  // must neither round it into an acceptable 0.123 nor reject it first.
  EXPECT_EQ(Convert("ABC_3.csv", "1,2,X,1,0.1234\n").Value(0, 4), "0.1234");
}

TEST_F(ConvertToMlx, ReadsTheAnsiCodePage) {
  // In CP1250, C8 is Č, 9A is š and 9E is ž. The literals are split because a hex escape takes in
  // all hex digits that follow, so the "a" or "e" after it would become part of the escape.
  EXPECT_EQ(Convert("ABC_4.csv",
                    "1,2,\"\xC8"
                    "a\x9A"
                    "a mleka\",10,1\n")
                .Value(0, 2),
            "Čaša mleka");
  // The comma stays in the text: a txt line is cut by column and not at separators.
  EXPECT_EQ(Convert("TXT_4.txt",
                    "Hvala na poseti, \x9E"
                    "elimo vam dobar dan\n")
                .Value(0, 0),
            "Hvala na poseti, želimo vam dobar dan");
}

TEST_F(ConvertToMlx, TxtKindAColumnsAndAShortLine) {
  // The columns are 20 for the code, 1 for the tax group, 40 for the name and 10 each for price
  // and quantity, 81 in all. The padding shows that blanks around a value are trimmed.
  const std::string full = std::string("ABC-123") + std::string(13, ' ') + "2" + "Beli hleb" + std::string(31, ' ') +
                           "     45.50" + "     2.000";
  ASSERT_EQ(full.size(), 81u);
  EXPECT_EQ(Convert("ART-1.txt", full + "\r\n").RowAt(0), (Row{"ABC-123", "2", "Beli hleb", "45.50", "2.000"}));
  // 61 characters end with the name: price and quantity stay null.
  EXPECT_EQ(Convert("ART-2.txt", full.substr(0, 61) + "\r\n").RowAt(0), (Row{"ABC-123", "2", "Beli hleb", {}, {}}));
}

TEST_F(ConvertToMlx, TxtEmptyLineFailsTheRequiredText) {
  // An empty line is neither skipped nor taken as the end; it counts as row 2 and fails because
  // TEKST is required.
  EXPECT_EQ(Failure("TXT_1.txt", "Prvi red\r\n\r\nTreci red\r\n"), "Red 2 : Polje TEKST mora imati vrednost");
}

TEST_F(ConvertToMlx, TxtCommandLine) {
  const DataPacket packet = Convert("CMD_7.txt", "220010309 310309\n100\n");
  // The command is the first three characters and the text starts right after it, with no
  // separator.
  EXPECT_EQ(packet.RowAt(0), (Row{"220", "010309 310309"}));
  EXPECT_EQ(packet.RowAt(1), (Row{"100", {}}));
}

TEST_F(ConvertToMlx, DbfIncomingByPosition) {
  // The field names differ from those of the target on purpose: only the position can bring the
  // values to the right place.
  DataPacket source({{"A", FieldType::String, 20, 0, false},
                     {"B", FieldType::String, 1, 0, false},
                     {"C", FieldType::String, 40, 0, false},
                     {"D", FieldType::FixedFmt, 10, 2, false},
                     {"E", FieldType::FixedFmt, 10, 3, false}});
  const auto row = source.AppendRow();
  for (std::size_t k = 0; k < 5; ++k)
    source.SetValue(row, k, std::vector<std::string>{"101", "2", "Čaša \"Stara\"", "45.5", "-2"}[k]);
  // The header of a dBASE file holds the date of its last change, so a fixed clock keeps the
  // written file the same on each run.
  Dbf::Write((dir_ / "ABC_5.dbf").string(), source, "CP1250", FixedClock({2024, 1, 1, 0, 0, 0, 0}));
  convert_.ConvertToMlx(dir_ / "ABC_5.dbf");
  EXPECT_EQ(DataPacket::LoadFile(dir_ / "ABC_5.mlx").RowAt(0), (Row{"101", "2", "Čaša \"Stara\"", "45.50", "-2.000"}));
}

TEST_F(ConvertToMlx, XmlFieldsInAnotherOrderAreCopiedByPosition) {
  DataPacket swapped({{"ART_ID", FieldType::String, 20, 0, false},
                      {"TAX_ID", FieldType::String, 1, 0, false},
                      {"PLU_NAZIV", FieldType::String, 40, 0, false},
                      {"KOLICINA", FieldType::FixedFmt, 10, 3, false},
                      {"CENA", FieldType::FixedFmt, 10, 2, false}});
  const auto row = swapped.AppendRow();
  for (std::size_t k = 0; k < 5; ++k)
    swapped.SetValue(row, k, std::vector<std::string>{"101", "2", "Hleb", "2", "45.5"}[k]);
  // Both numbers fit either field: price and quantity silently change places.
  EXPECT_EQ(Convert("ABC_6.xml", swapped.ToXml()).RowAt(0), (Row{"101", "2", "Hleb", "2.00", "45.500"}));

  // With two fields, CENA is in second place and so goes to TAX_ID, which is one character wide.
  // The message shows 45.50 because the source packet had already brought 45.5 to its own scale.
  DataPacket priceSecond({{"ART_ID", FieldType::String, 20, 0, false}, {"CENA", FieldType::FixedFmt, 10, 2, false}});
  priceSecond.SetValue(priceSecond.AppendRow(), 1, "45.5");
  EXPECT_EQ(Failure("ABC_7.xml", priceSecond.ToXml()), "Red 1 : Polje TAX_ID: '45.50' je duze od 1 znakova");
}

TEST_F(ConvertToMlx, XmlOfTheKindItselfPassesThrough) {
  DataPacket packet = TFormConvert::FieldList(FileKind::C);
  packet.SetValue(packet.AppendRow(), 0, "130");
  // The mixed case of the file name does not matter, and equality covers the field list as well as
  // the row.
  EXPECT_EQ(Convert("Cmd_130.xml", packet.ToXml()), packet);
}

TEST_F(ConvertToMlx, EmptyFilesGiveEmptyPackets) {
  for (const char* name : {"ABC_8.csv", "ABC_8.txt"}) {
    const DataPacket packet = Convert(name, "");
    // No bytes means no rows, but the packet still carries the five fields of its kind.
    EXPECT_EQ(packet.RowCount(), 0u) << name;
    EXPECT_EQ(packet.FieldCount(), 5u) << name;
  }
}

// One refused file: its name, its content and the exact message. The message is a std::string
// because some texts contain the path of the temporary folder.
struct FailureCase {
  const char* file;
  std::string bytes;
  std::string text;
};

TEST_F(ConvertToMlx, RefusesWithTheOperatorsText) {
  // A name that breaks the pattern is quoted in capitals, while a wrong extension is reported with
  // the path as given. Ten digits with two decimals leave eight before the point, so 123456789.5
  // does not fit. Row numbers count from 1, and the row with the first bad value is the one named.
  const FailureCase cases[] = {
      {"RACUN_1.csv", "1\n", "Exc-104 pattern imena file-a: RACUN_1.CSV"},
      {"abc.csv", "1\n", "Exc-104 pattern imena file-a: ABC.CSV"},
      {"ABC_1.xls", "1\n", "Pogresna ekstenzija file-a: " + (dir_ / "ABC_1.xls").string()},
      {"ABC_1", "1\n", "Pogresna ekstenzija file-a: " + (dir_ / "ABC_1").string()},
      {"ABC_1.csv", "1,2,3,4,5,6\n", "Red 1 : previse vrednosti (najvise 5)"},
      {"ABC_1.csv", "1,2,X,\"12,50\",1\n", "Red 1 : Polje CENA: '12,50' nije ispravan broj"},
      {"ABC_1.csv", "1,22,X,12.50,1\n", "Red 1 : Polje TAX_ID: '22' je duze od 1 znakova"},
      {"ABC_1.csv", "1,2,X,123456789.5,1\n", "Red 1 : Polje CENA: '123456789.5' ne staje u 10 cifara sa 2 decimale"},
      {"ABC_1.csv", "1,2,X,1.00001,1\n", "Red 1 : Polje CENA: '1.00001' ima vise od 4 decimale"},
      {"ABC_1.csv",
       "1,2,\"A\x01"
       "B\",1,1\n",
       "Red 1 : Polje PLU_NAZIV: vrednost sadrzi nedozvoljen kontrolni znak"},
      {"CMD_1.csv", "100,x\n,y\n", "Red 2 : Polje KOMANDA mora imati vrednost"},
      {"TXT_1.csv", "a,b\n", "Red 1 : previse vrednosti (najvise 1)"},
      {"ABC_1.dbf", "not a dBASE file, but long enough for a header", "DBF Error - read file!"},
      {"ABC_1.xml", "<DATAPACKET/>",
       "Neispravan XML paket podataka (linija 1, kolona 13): DATAPACKET mora imati Version=\"2.0\""},
  };
  // Many cases reuse ABC_1.csv; Failure writes the bytes again before each conversion, so the
  // order of the cases does not matter.
  for (const auto& c : cases) EXPECT_EQ(Failure(c.file, c.bytes), c.text) << c.file << " " << c.bytes;
}

TEST_F(ConvertToMlx, AFailureWritesNoMlx) {
  // The older packet is planted first, to show that a failed conversion does not empty or replace
  // an existing one.
  WriteBytes(dir_ / "ABC_9.mlx", "older");
  EXPECT_NE(Failure("ABC_9.csv", "1,2,X,bad,1\n"), "");
  EXPECT_EQ(ReadBytes(dir_ / "ABC_9.mlx"), "older");
  EXPECT_NE(Failure("ABC_10.csv", "1,2,X,bad,1\n"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ABC_10.mlx"));
}

// A missing file must surface as LinkError, the type Failure turns into an operator's text, and
// not as a file system exception.
TEST_F(ConvertToMlx, MissingFile) { EXPECT_THROW(convert_.ConvertToMlx(dir_ / "ABC_none.csv"), LinkError); }

TEST_F(ConvertToMlx, RefusesMoreRecordsThanAnIncomingFileMayHold) {
  // Each newline is one empty record, so this is exactly one record above the limit.
  const std::string lines(kMaxIncomingRecords + 1, '\n');
  EXPECT_EQ(Failure("ABC_big.csv", lines), "File ima vise od " + std::to_string(kMaxIncomingRecords) + " redova");
}

}  // namespace
}  // namespace kalvento
