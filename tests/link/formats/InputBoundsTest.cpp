// Files from other programs are read within bounds: a small file that would
// unfold into millions of values (rows of nothing, a thousand fields) is
// refused while it is read, for every format a request may come in, and the
// reader never grows past a modest memory limit on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DataPacket.h"
#include "InputLimits.h"
#include "LinkError.h"
#include "MemoryLimit.h"
#include "P00_convert.h"
#include "TempDir.h"

namespace kalvento {
namespace {

using testing::RunUnderMemoryLimit;
using testing::TempDir;
using testing::WriteBytes;

// Far above what the bounded readers need (tens of megabytes), far below
// what an unbounded one takes for these files (gigabytes).
constexpr long kLimitMegabytes = 192;

// A data packet of `fields` string fields and `rows` empty rows.
std::string EmptyRowsPacket(int fields, int rows) {
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)";
  for (int i = 0; i < fields; ++i)
    xml += R"(<FIELD attrname="F)" + std::to_string(i) + R"(" fieldtype="string" WIDTH="1"/>)";
  xml += R"(</FIELDS><PARAMS LCID="0"/></METADATA><ROWDATA>)";
  for (int i = 0; i < rows; ++i) xml += "<ROW/>";
  return xml + "</ROWDATA></DATAPACKET>";
}

// A dBASE header announcing `records` records of one 1-byte field, and the
// bytes of all of them.
std::string DbfOf(std::uint32_t records) {
  std::string bytes(32, '\0');
  bytes[0] = '\x03';
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  bytes[8] = 65;  // header: 32 + 32 + 1
  bytes[10] = 2;  // record: flag + 1
  std::string field(32, '\0');
  field[0] = 'A';
  field[11] = 'C';
  field[16] = 1;
  bytes += field + "\r";
  bytes += std::string(static_cast<std::size_t>(records) * 2, ' ');
  return bytes + "\x1A";
}

TEST(InputBoundsTest, ASmallFileThatWouldUnfoldIntoMillionsOfValuesIsRefusedWithinTheMemoryLimit) {
  TempDir dir;
  const TFormConvert convert("CP1250");
  // 1000 fields x 200 000 empty rows: 1.2 MB of XML, a billion values.
  const std::string wide = EmptyRowsPacket(1000, 200000);
  const std::string tall = EmptyRowsPacket(1, static_cast<int>(kMaxIncomingRecords) + 1);
  const std::string emptyLines(kMaxIncomingFileBytes - 1, '\n');

  struct Case {
    const char* name;
    std::string file;  // written into the folder, then read by `read`
    std::string bytes;
    std::function<void(const std::filesystem::path&)> read;
    const char* refusal;  // part of the operator's text
  };
  const auto load = [](const std::filesystem::path& path) { DataPacket::LoadFile(path); };
  const auto convertIt = [&convert](const std::filesystem::path& path) { convert.ConvertToMlx(path); };
  const Case cases[] = {
      {"request packet, many fields", "ABC_1.mlx", wide, load, "vrednosti"},
      {"request packet, many rows", "CMD_1.mlx", tall, load, "redova"},
      {"incoming XML, many fields", "ABC_2.xml", wide, convertIt, "vrednosti"},
      {"incoming XML, many rows", "TXT_2.xml", tall, convertIt, "redova"},
      {"incoming CSV of empty lines", "ART-N3.csv", emptyLines, convertIt, "redova"},
      {"incoming TXT of empty lines", "ABC_3.txt", emptyLines, convertIt, "redova"},
      {"incoming DBF of many records", "ABC_4.dbf", DbfOf(static_cast<std::uint32_t>(kMaxIncomingRecords) + 1),
       convertIt, "DBF Error - read file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir / c.file;
    WriteBytes(path, c.bytes);
    std::string refusal;
    const int status = RunUnderMemoryLimit(kLimitMegabytes, [&] {
      try {
        c.read(path);
      } catch (const LinkError& error) {
        return std::string(error.what()).find(c.refusal) != std::string::npos ? 0 : 2;
      }
      return 1;  // taken whole
    });
    EXPECT_EQ(status, 0) << (status == testing::kExceeded ? "grew past the memory limit"
                             : status == 1                ? "taken whole"
                                                          : "refused with another text or failed");
  }
}

// The bounds stop only what no request holds: the most rows a file may have,
// and a packet as wide as the bound allows, are still read.
TEST(InputBoundsTest, FilesUpToTheBoundsAreRead) {
  EXPECT_EQ(DataPacket::FromXml(EmptyRowsPacket(1, static_cast<int>(kMaxIncomingRecords))).RowCount(),
            kMaxIncomingRecords);
  EXPECT_EQ(DataPacket::FromXml(EmptyRowsPacket(1000, static_cast<int>(kMaxIncomingCells / 1000))).RowCount(),
            kMaxIncomingCells / 1000);
  EXPECT_THAT([] { DataPacket::FromXml(EmptyRowsPacket(1000, static_cast<int>(kMaxIncomingCells / 1000) + 1)); },
              ::testing::ThrowsMessage<LinkError>(::testing::HasSubstr("vise od 1000000 vrednosti")));
  // The link's own exports, read back with their wider bounds.
  EXPECT_EQ(DataPacket::FromXml(EmptyRowsPacket(10, 200000), kDataPacketLimits).RowCount(), 200000u);
}

}  // namespace
}  // namespace kalvento
