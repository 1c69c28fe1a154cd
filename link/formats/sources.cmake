# The sources of the file formats, in a list of their own so that the fuzz
# targets can build the same sources with their instrumentation.
set(KALVENTO_FORMATS_SOURCES
  Utf8Text.cpp
  WholeFile.cpp
  CommaText.cpp
  DataPacket.cpp
  P01_dbf.cpp
  ExportConversion.cpp
  P00_convert.cpp
)
