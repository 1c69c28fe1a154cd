// The output conversions of the link's export files: an XML data packet
// written by an export becomes a comma-separated, fixed-width text or dBASE
// file of the same name.
//
// CSV: one line per record, no header, the values in column order as comma
// text (CommaText.h); a null value is empty; numbers as the packet holds them
// ("." as decimal point, no thousands separator, a fixed-point value with its
// column's decimals: "12.50").
// TXT: one line per record, no header, no separators, each value by its
// column type: 16- and 32-bit whole numbers right-aligned in 10 characters
// ("%10d"); fixed-point values right-aligned in the column's precision with
// exactly its decimals ("%P.Slf", rounded half away from zero); strings
// left-aligned, padded with blanks or cut to the column's width ("%-N.Ns");
// every type without a size (64-bit whole numbers, reals, dates) contributes
// nothing. A null number is written as 0, a null text as blanks.
// CSV and TXT lines end with CR LF (the last one too) and are written in the
// ANSI code page given; DBF files are written by Dbf (P01_dbf.h).
//
// Errors are LinkError: the texts of WholeFile.h, DataPacket::LoadFile and
// Dbf::Write. A failed conversion leaves the XML file in place.
// Thread-safe (no shared state).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Clock.h"
#include "DataPacket.h"

namespace kalvento {

// Converts the XML export `file` by `format` (letter case ignored): "XML"
// does nothing, "CSV" writes file.csv, "TXT" writes file.txt, anything else
// writes file.dbf. The XML file itself is left alone.
void ExportFromXml(const std::filesystem::path& file, std::string_view format, const std::string& codePage,
                   const Clock& clock);

// Each writes `cds` beside `file` under the extension of its format.
void ExportCsv(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage);
void ExportTxt(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage);
void ExportDbf(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage,
               const Clock& clock);

// The contents of the CSV and TXT files, in UTF-8 (before the code page).
std::string CsvText(const DataPacket& cds);
std::string TxtText(const DataPacket& cds);

}  // namespace kalvento
