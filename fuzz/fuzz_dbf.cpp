// The dBASE reader: any bytes are either refused with the link's error or
// give one comma-text line per announced record, which the conversion of a
// receipt then reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CommaText.h"
#include "DataPacket.h"
#include "FuzzCheck.h"
#include "LinkError.h"
#include "P00_convert.h"
#include "P01_dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const kalvento::Dbf dbf = kalvento::Dbf::FromBytes(bytes, "CP1250");
    FUZZ_CHECK(dbf.RecordCount() <= size);
    for (std::size_t i = 0; i < dbf.RecordCount(); ++i) {
      const auto values = kalvento::ReadCommaText(dbf.RowText(i));
      FUZZ_CHECK(kalvento::WriteCommaText(values) == dbf.RowText(i));
    }
  } catch (const kalvento::LinkError&) {
    return 0;
  }

  static const kalvento::TFormConvert convert("CP1250");
  kalvento::DataPacket cds = kalvento::TFormConvert::FieldList(kalvento::FileKind::A);
  try {
    convert.ImportDbfBytes(bytes, cds);
  } catch (const kalvento::LinkError&) {
    return 0;
  }
  FUZZ_CHECK(kalvento::DataPacket::FromXml(cds.ToXml()) == cds);
  return 0;
}
