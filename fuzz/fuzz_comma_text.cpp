// Comma text and the CSV reader: any bytes either convert or fail with the
// link's error; what is read, written again and read back is unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CommaText.h"
#include "DataPacket.h"
#include "FuzzCheck.h"
#include "LinkError.h"
#include "P00_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const auto values = kalvento::ReadCommaText(bytes);
  FUZZ_CHECK(kalvento::ReadCommaText(kalvento::WriteCommaText(values)) == values);
  const auto bounded = kalvento::ReadCommaText(bytes, 3);
  FUZZ_CHECK(bounded.size() <= 4);

  static const kalvento::TFormConvert convert("CP1250");
  for (const auto kind : {kalvento::FileKind::A, kalvento::FileKind::C}) {
    kalvento::DataPacket cds = kalvento::TFormConvert::FieldList(kind);
    try {
      convert.ImportCsvBytes(bytes, cds);
    } catch (const kalvento::LinkError&) {
      continue;
    }
    FUZZ_CHECK(kalvento::DataPacket::FromXml(cds.ToXml()) == cds);
  }
  return 0;
}
