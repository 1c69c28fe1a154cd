# File formats: comma text, data packets, incoming conversion, dBASE, exports.
# The list is kept in a variable of its own so that the fuzz targets can build
# the same sources with their instrumentation.
set(KALVENTO_FORMATS_SOURCES
  Utf8Text.cpp
  WholeFile.cpp
  CommaText.cpp
  DataPacket.cpp
  P01_dbf.cpp
  ExportConversion.cpp
  P00_convert.cpp
)
list(APPEND KALVENTO_LINK_SOURCES ${KALVENTO_FORMATS_SOURCES})
list(APPEND KALVENTO_LINK_LIBS Qt6::Core)
