// The fixed-width (TXT) reader of every kind: any bytes either convert or
// fail with the link's error, and a converted packet survives its XML form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DataPacket.h"
#include "FuzzCheck.h"
#include "LinkError.h"
#include "P00_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const kalvento::TFormConvert convert("CP1250");
  for (const auto kind : {kalvento::FileKind::A, kalvento::FileKind::B, kalvento::FileKind::C}) {
    kalvento::DataPacket cds = kalvento::TFormConvert::FieldList(kind);
    try {
      convert.ImportTxtBytes(bytes, cds);
    } catch (const kalvento::LinkError&) {
      continue;
    }
    FUZZ_CHECK(kalvento::DataPacket::FromXml(cds.ToXml()) == cds);
  }
  return 0;
}
