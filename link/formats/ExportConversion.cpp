/*
 * Turns a data packet into comma-separated, fixed-width or dBASE output beside the source file.
 * ExportFromXml loads the packet and picks a writer by format. The CSV and TXT writers build the
 * whole text in memory as UTF-8 and convert it to the code page only when writing, so widths are
 * counted in characters; the DBF writer hands the packet to Dbf::Write.
 */
#include "ExportConversion.h"

#include <algorithm>

#include "AsciiText.h"
#include "CodePage.h"
#include "CommaText.h"
#include "Currency.h"
#include "InputLimits.h"
#include "LinkError.h"
#include "P01_dbf.h"
#include "Utf8Text.h"
#include "WholeFile.h"

namespace kalvento {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWholeNumberWidth = 10;

std::filesystem::path WithExtension(std::filesystem::path file, const char* extension) {
  return file.replace_extension(extension);
}

// Text longer than the width is appended whole, since cutting digits would change the number; such
// a line grows and its later columns shift right.
void PadLeft(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t length = Utf8Length(text);
  if (length < width) out.append(width - length, ' ');
  out += text;
}

// A fixed-point value with exactly `decimals` decimals, rounded half away from
// zero where the value has more.
std::string FixedText(const Field& field, const FieldValue& value) {
  // Null, or text that does not parse, counts as zero.
  const Currency number = value ? Currency::Parse(*value).value_or(Currency()) : Currency();
  // Currency carries four decimals at most, so further places are filled with zeros: with six
  // decimals, "0.1234" becomes "0.123400".
  const int shown = std::min(field.decimals, 4);
  std::string text = number.Format(shown);
  if (field.decimals > shown) text.append(static_cast<std::size_t>(field.decimals - shown), '0');
  return text;
}

void AppendTxtValue(std::string& line, const Field& field, const FieldValue& value) {
  switch (field.type) {
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
      // The canonical text is used as it stands: "-7" gets eight blanks in front.
      PadLeft(line, value ? std::string_view(*value) : std::string_view("0"), kWholeNumberWidth);
      break;
    case FieldType::FixedFmt:
      PadLeft(line, FixedText(field, value), static_cast<std::size_t>(field.width));
      break;
    case FieldType::String: {
      const std::size_t width = static_cast<std::size_t>(field.width);
      const std::string_view text = Utf8Slice(value ? std::string_view(*value) : std::string_view(), 0, width);
      line += text;
      // The slice has at most `width` characters, so the subtraction cannot wrap below zero.
      line.append(width - Utf8Length(text), ' ');
      break;
    }
    default:
      break;  // no size, no room
  }
}

}  // namespace

std::string CsvText(const DataPacket& cds) {
  std::string text;
  std::vector<std::string> values;
  for (std::size_t row = 0; row < cds.RowCount(); ++row) {
    values.clear();
    // A null still takes its place as empty text, which keeps later values in their columns.
    for (const FieldValue& value : cds.RowAt(row)) values.push_back(value.value_or(std::string()));
    text += WriteCommaText(values);
    text += kLineEnd;
  }
  return text;
}

std::string TxtText(const DataPacket& cds) {
  std::string text;
  for (std::size_t row = 0; row < cds.RowCount(); ++row) {
    for (std::size_t i = 0; i < cds.FieldCount(); ++i) AppendTxtValue(text, cds.Fields()[i], cds.Value(row, i));
    text += kLineEnd;
  }
  return text;
}

void ExportCsv(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage) {
  WriteWholeFile(WithExtension(file, ".csv"), Utf8ToCodePage(CsvText(cds), codePage));
}

void ExportTxt(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage) {
  WriteWholeFile(WithExtension(file, ".txt"), Utf8ToCodePage(TxtText(cds), codePage));
}

void ExportDbf(const DataPacket& cds, const std::filesystem::path& file, const std::string& codePage,
               const Clock& clock) {
  Dbf::Write(WithExtension(file, ".dbf").string(), cds, codePage, clock);
}

void ExportFromXml(const std::filesystem::path& file, std::string_view format, const std::string& codePage,
                   const Clock& clock) {
  const std::string upper = AsciiUpper(format);
  // Returns before loading, so the file is not even opened for this format.
  if (upper == "XML") return;
  // The link's own exports may exceed the default limits, which are meant for incoming files.
  const DataPacket cds = DataPacket::LoadFile(file, kDataPacketLimits);
  if (upper == "CSV") {
    ExportCsv(cds, file, codePage);
  } else if (upper == "TXT") {
    ExportTxt(cds, file, codePage);
  } else {
    ExportDbf(cds, file, codePage, clock);
  }
}

}  // namespace kalvento
