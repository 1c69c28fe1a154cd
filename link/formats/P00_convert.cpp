#include "P00_convert.h"

#include <QString>

#include <utility>
#include <vector>

#include "CodePage.h"
#include "CommaText.h"
#include "ExportConversion.h"
#include "InputLimits.h"
#include "LinkError.h"
#include "P01_dbf.h"
#include "Utf8Text.h"
#include "WholeFile.h"

namespace kalvento {
namespace {

std::string UpperCase(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

std::string RecordPrefix(std::size_t record) { return "Red " + std::to_string(record) + " : "; }

// Appends one record and runs `fill` on it; every failure comes out with the
// record's number in front, and a file of too many records is refused.
template <typename Fill>
void AppendRecord(DataPacket& cds, std::size_t record, Fill&& fill) {
  if (record > kMaxIncomingRecords) {
    throw LinkError("File ima vise od " + std::to_string(kMaxIncomingRecords) + " redova");
  }
  const std::size_t row = cds.AppendRow();
  try {
    fill(row);
    cds.CheckRequired(row);
  } catch (const LinkError& error) {
    throw LinkError(RecordPrefix(record) + error.what());
  }
}

// Free texts (an article's name, a text line) longer than their field are
// cut to it, as the point-of-sale programs have always had them cut. Codes
// (article code, tax group, command) are never cut: a cut code would name
// another article or another tax group, so it fails instead.
std::string FitFreeText(const DataPacket& cds, std::size_t k, const std::string& value) {
  const auto& field = cds.Fields()[k];
  if (field.type != FieldType::String || (field.name != "PLU_NAZIV" && field.name != "TEKST")) return value;
  return std::string(Utf8Slice(value, 0, static_cast<std::size_t>(field.width)));
}

// Values by position: value k to field k when not empty; empty values stay
// null. Values are taken in order, so a line whose values have shifted fails
// on the first one that does not fit, as the operator would read it.
void AssignByPosition(DataPacket& cds, std::size_t row, const std::vector<std::string>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k == cds.FieldCount()) {
      throw LinkError("previse vrednosti (najvise " + std::to_string(cds.FieldCount()) + ")");
    }
    if (!values[k].empty()) cds.SetValue(row, k, FitFreeText(cds, k, values[k]));
  }
}

void ImportCommaLines(std::string_view utf8, DataPacket& cds) {
  std::size_t record = 0;
  for (const std::string_view line : SplitLines(utf8, kMaxIncomingRecords)) {
    AppendRecord(cds, ++record,
                 [&](std::size_t row) { AssignByPosition(cds, row, ReadCommaText(line, cds.FieldCount())); });
  }
}

void AppendDbfRecords(const Dbf& dbf, DataPacket& cds) {
  for (std::size_t i = 0; i < dbf.RecordCount(); ++i) {
    AppendRecord(cds, i + 1,
                 [&](std::size_t row) { AssignByPosition(cds, row, ReadCommaText(dbf.RowText(i), cds.FieldCount())); });
  }
}

}  // namespace

TFormConvert::TFormConvert(std::string codePage, const Clock& clock) : codePage_(std::move(codePage)), clock_(clock) {}

std::optional<FileKind> TFormConvert::KindOfName(std::string_view fileName) {
  const std::string prefix = UpperCase(std::string(fileName.substr(0, 4)));
  if (prefix == "ABC_" || prefix == "ART-") return FileKind::A;
  if (prefix == "TXT_") return FileKind::B;
  if (prefix == "CMD_") return FileKind::C;
  return std::nullopt;
}

DataPacket TFormConvert::FieldList(FileKind kind) {
  switch (kind) {
    case FileKind::A:
      return DataPacket({{"ART_ID", FieldType::String, 20, 0, false},
                         {"TAX_ID", FieldType::String, 1, 0, false},
                         {"PLU_NAZIV", FieldType::String, 40, 0, false},
                         {"CENA", FieldType::FixedFmt, 10, 2, false},
                         {"KOLICINA", FieldType::FixedFmt, 10, 3, false}});
    case FileKind::B:
      return DataPacket({{"TEKST", FieldType::String, 50, 0, true}});
    case FileKind::C:
      return DataPacket({{"KOMANDA", FieldType::String, 3, 0, true}, {"TEKST", FieldType::String, 40, 0, false}});
  }
  return DataPacket();
}

void TFormConvert::ConvertToMlx(const std::filesystem::path& file) const {
  const DataPacket cds = Convert(file, file);
  std::filesystem::path target = file;
  cds.SaveFile(target.replace_extension(".mlx"));
}

DataPacket TFormConvert::Convert(const std::filesystem::path& source, const std::filesystem::path& shownAs) const {
  const std::string name = UpperCase(shownAs.filename().string());
  const std::string extension = UpperCase(shownAs.extension().string());
  const auto kind = KindOfName(name);
  if (!kind) throw LinkError("Exc-104 pattern imena file-a: " + name);

  DataPacket cds = FieldList(*kind);
  if (extension == ".CSV") {
    ImportCsvBytes(ReadWholeFile(source, kMaxIncomingFileBytes, shownAs), cds);
  } else if (extension == ".TXT") {
    ImportTxtBytes(ReadWholeFile(source, kMaxIncomingFileBytes, shownAs), cds);
  } else if (extension == ".DBF") {
    ImportDbf(source, cds);
  } else if (extension == ".XML") {
    ImportXmlText(ReadWholeFile(source, kMaxIncomingFileBytes, shownAs), cds);
  } else {
    throw LinkError("Pogresna ekstenzija file-a: " + shownAs.string());
  }
  return cds;
}

void TFormConvert::ImportCsv(const std::filesystem::path& file, DataPacket& cds) const {
  ImportCsvBytes(ReadWholeFile(file, kMaxIncomingFileBytes), cds);
}

void TFormConvert::ImportTxt(const std::filesystem::path& file, DataPacket& cds) const {
  ImportTxtBytes(ReadWholeFile(file, kMaxIncomingFileBytes), cds);
}

void TFormConvert::ImportDbf(const std::filesystem::path& file, DataPacket& cds) const {
  AppendDbfRecords(Dbf(file.string(), codePage_), cds);
}

void TFormConvert::ImportXml(const std::filesystem::path& file, DataPacket& cds) const {
  ImportXmlText(ReadWholeFile(file, kMaxIncomingFileBytes), cds);
}

void TFormConvert::ImportCsvBytes(std::string_view bytes, DataPacket& cds) const {
  ImportCommaLines(CodePageToUtf8(bytes, codePage_), cds);
}

void TFormConvert::ImportTxtBytes(std::string_view bytes, DataPacket& cds) const {
  const std::string utf8 = CodePageToUtf8(bytes, codePage_);
  std::size_t record = 0;
  for (const std::string_view line : SplitLines(utf8, kMaxIncomingRecords)) {
    AppendRecord(cds, ++record, [&](std::size_t row) {
      std::size_t position = 0;
      for (std::size_t k = 0; k < cds.FieldCount(); ++k) {
        // A text takes its width in characters, a fixed-point value its precision.
        const auto width = static_cast<std::size_t>(cds.Fields()[k].width);
        const std::string_view value = TrimBlanksAndControls(Utf8Slice(line, position, width));
        if (!value.empty()) cds.SetValue(row, k, value);
        position += width;
      }
    });
  }
}

void TFormConvert::ImportDbfBytes(std::string_view bytes, DataPacket& cds) const {
  AppendDbfRecords(Dbf::FromBytes(bytes, codePage_), cds);
}

void TFormConvert::ImportXmlText(std::string_view xml, DataPacket& cds) const {
  const DataPacket incoming = DataPacket::FromXml(xml);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < incoming.RowCount(); ++i) {
    values.clear();
    for (const FieldValue& value : incoming.RowAt(i)) values.push_back(value.value_or(std::string()));
    AppendRecord(cds, i + 1, [&](std::size_t row) { AssignByPosition(cds, row, values); });
  }
}

void TFormConvert::ExportFromXml(const std::filesystem::path& file, std::string_view format) const {
  kalvento::ExportFromXml(file, format, codePage_, clock_);
}

}  // namespace kalvento
