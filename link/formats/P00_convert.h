// TFormConvert: turns an incoming file of the exchange folder into the one
// form the link reads, an XML data packet ".mlx", and converts the link's XML
// exports into their final format.
//
// The file name chooses the field list (letter case ignored):
//   "ABC_" (receipts), "ART-" (articles)  kind A: ART_ID string 20, TAX_ID
//        string 1, PLU_NAZIV string 40, CENA fixedFMT 10/2, KOLICINA fixedFMT 10/3
//   "TXT_" (texts)                        kind B: TEKST string 50, required
//   "CMD_" (commands)                     kind C: KOMANDA string 3, required;
//                                                 TEKST string 40
// and the extension the reader: ".csv" comma text (one record per line, value
// k to field k), ".txt" fixed width (each field takes its width, or a
// fixed-point field its precision, in characters), ".dbf" dBASE (fields by
// position, names and types not consulted), ".xml" data packet (fields by
// position). CSV, TXT and DBF text is decoded from the ANSI code page given
// at construction; XML is read as it declares itself (UTF-8 as a rule).
//
// Errors are LinkError with the operator's text:
//   "Exc-104 pattern imena file-a: " + upper-cased name   unknown prefix
//   "Pogresna ekstenzija file-a: " + path as given          unknown extension
//   "Red N : " + reason, N the record (line) number from 1:
//     "previse vrednosti (najvise K)", "Polje X mora imati vrednost",
//     "Polje X: 'v' nije ispravan broj", "Polje X: 'v' je duze od W znakova", ...
//   the texts of WholeFile.h, Dbf (P01_dbf.h) and DataPacket::FromXml.
// A file larger than kMaxIncomingFileBytes or with more than
// kMaxIncomingRecords records is refused as well.
//
// Not thread-safe for one object; a conversion keeps no state between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Clock.h"
#include "DataPacket.h"

namespace kalvento {

enum class FileKind { A, B, C };

class TFormConvert {
 public:
  // `codePage` is the ANSI code page of CSV, TXT and DBF files (iconv name,
  // e.g. "CP1250"); `clock` dates the dBASE files of the exports. The clock
  // must outlive the object.
  explicit TFormConvert(std::string codePage = "CP1250", const Clock& clock = DefaultClock());

  // Converts the incoming file `file` (full path) and writes the packet
  // beside it with the extension ".mlx", replacing a file of that name (a
  // new file renamed over it: never written through a link under the name).
  // The incoming file is never changed or deleted. On failure nothing is
  // written.
  void ConvertToMlx(const std::filesystem::path& file) const;
  // The packet of the file at `source`, converted as the file `shownAs` (a
  // full path): that name chooses the kind and the reader, and the error
  // texts name it. For a file read under another name than it arrived with.
  DataPacket Convert(const std::filesystem::path& source, const std::filesystem::path& shownAs) const;

  // The kind chosen by a file name (without folder); nullopt for none.
  static std::optional<FileKind> KindOfName(std::string_view fileName);
  // The empty packet (field list) of a kind.
  static DataPacket FieldList(FileKind kind);

  // The four readers: each appends the records of a file, or of a file's
  // contents already in memory, to `cds` (which holds a kind's field list)
  // and throws as described above; `cds` may then hold part of the records.
  void ImportCsv(const std::filesystem::path& file, DataPacket& cds) const;
  void ImportTxt(const std::filesystem::path& file, DataPacket& cds) const;
  void ImportDbf(const std::filesystem::path& file, DataPacket& cds) const;
  void ImportXml(const std::filesystem::path& file, DataPacket& cds) const;
  void ImportCsvBytes(std::string_view bytes, DataPacket& cds) const;
  void ImportTxtBytes(std::string_view bytes, DataPacket& cds) const;
  void ImportDbfBytes(std::string_view bytes, DataPacket& cds) const;
  void ImportXmlText(std::string_view xml, DataPacket& cds) const;

  // The export side: see ExportConversion.h. Uses this object's code page
  // and clock.
  void ExportFromXml(const std::filesystem::path& file, std::string_view format) const;

 private:
  std::string codePage_;
  const Clock& clock_;
};

}  // namespace kalvento
