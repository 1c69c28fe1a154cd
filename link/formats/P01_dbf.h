// Dbf: the link's own dBASE III file writer and reader.
//
// The writer turns a whole data packet into a dBASE III file (no memo file) in
// one go: a 32-byte header, one 32-byte descriptor per column, 0x0D, the
// records, 0x1A. Whole numbers of 16 and 32 bits become numeric fields of 10,
// fixed-point columns numeric fields of their precision and scale, strings
// character fields of their width, and every other type a character field of
// length 0. Values are left-aligned and padded with blanks, texts in the ANSI
// code page. A text longer than its field is cut to the field; a number that
// does not fit fails the export with an error naming the column, so a record
// never outgrows its record length.
//
// The reader turns a whole file into one comma-text line per record (see
// CommaText.h): every field cut by its width, blanks and control characters
// removed at both ends, decoded from the ANSI code page. Field names and types
// are not interpreted, nor is the deletion flag. It accepts only what the
// writer's layout allows and refuses anything else with "DBF Error - read
// file!": a header length that is not 32 x fields + 33 ending in 0x0D, more
// than kMaxDbfFields fields, a record length that is not 1 + the field widths,
// more records than the file holds, more than kMaxIncomingRecords records, a
// file larger than kMaxIncomingFileBytes.
// Nothing is read past the file and nothing is allocated before it is checked.
//
// Failures are LinkError with these texts: "DBF Error - create file!",
// "DBF Error - fixed header!", "DBF Error - FieldRec", "DBF Error - 0x0D",
// "DBF Error - insert!", "DBF Error - 0x1A", "DBF Error - open file!",
// "DBF Error - read file!", "DBF Error - close file!"; when the reader's
// closing after one of them fails as well, " i Greska prilikom zatvaranja
// file-a!" is appended. The writer writes a new file and renames it over the
// name (ReplacingFile.h), so it never writes through a link placed under the
// name, and a failure leaves the file under the name as it was.
// A Dbf object holds only the lines read; it is a plain value, safe to share
// for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "DataPacket.h"
#include "InputLimits.h"

namespace kalvento {

class Dbf {
 public:
  // Reads the whole file `fileName`, texts in `codePage`.
  explicit Dbf(const std::string& fileName, const std::string& codePage = "CP1250");
  // Reads a file's bytes already in memory (same rules, same errors).
  static Dbf FromBytes(std::string_view bytes, const std::string& codePage = "CP1250");

  // The header's number of records.
  std::uint32_t RecordCount() const { return recordCount_; }
  // The comma-text line of record i (0-based); throws std::out_of_range for
  // i >= RecordCount().
  const std::string& RowText(std::size_t i) const { return lines_.at(i); }

  // Writes `dataSet` as the dBASE file `fileName`, replacing any file of that
  // name; the header carries the date of `clock`. Besides the errors above,
  // throws "DBF Error - more than 100 fields!" or "DBF Error - record longer
  // than 65535 bytes!" before creating anything, and "DBF Error - field X:
  // value V longer than N characters!" for a number that does not fit.
  static void Write(const std::string& fileName, const DataPacket& dataSet, const std::string& codePage,
                    const Clock& clock);

 private:
  Dbf() = default;
  void Parse(std::string_view bytes, const std::string& codePage);

  std::uint32_t recordCount_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace kalvento
