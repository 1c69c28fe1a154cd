# The day close and the export files (TFormZets itself is listed with the
# database area): the small rules and the query-to-packet step.
list(APPEND KALVENTO_LINK_SOURCES
  ZetsRules.cpp
  QueryPacket.cpp
)
list(APPEND KALVENTO_LINK_LIBS kalvento_printer_fp)
