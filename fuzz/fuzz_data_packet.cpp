// The XML data-packet reader: any bytes are either refused with the link's
// error or give a packet that writes and reads back unchanged; such a packet
// also goes through the CSV and TXT export forms and the conversion of an
// incoming ".xml" file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DataPacket.h"
#include "ExportConversion.h"
#include "FuzzCheck.h"
#include "LinkError.h"
#include "P00_convert.h"

namespace {

// A fixed-width line pads every text to its width; keep the output small.
std::size_t TxtSize(const kalvento::DataPacket& packet) {
  std::size_t line = 2;
  for (const auto& field : packet.Fields()) line += static_cast<std::size_t>(field.width) + 10;
  return line * packet.RowCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kalvento::DataPacket packet;
  try {
    packet = kalvento::DataPacket::FromXml(bytes);
  } catch (const kalvento::LinkError&) {
    return 0;
  }
  FUZZ_CHECK(kalvento::DataPacket::FromXml(packet.ToXml()) == packet);
  (void)kalvento::CsvText(packet);
  if (TxtSize(packet) < (1u << 20)) (void)kalvento::TxtText(packet);

  static const kalvento::TFormConvert convert("CP1250");
  kalvento::DataPacket cds = kalvento::TFormConvert::FieldList(kalvento::FileKind::A);
  try {
    convert.ImportXmlText(bytes, cds);
  } catch (const kalvento::LinkError&) {
    return 0;
  }
  FUZZ_CHECK(kalvento::DataPacket::FromXml(cds.ToXml()) == cds);
  return 0;
}
