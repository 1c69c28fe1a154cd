# The start-up checks and printer synchronisation, and the handlers of
# command, text and article files.
if(TARGET kalvento_printer_fp)
  list(APPEND KALVENTO_LINK_SOURCES
    P30_commonlink.cpp
    RequestHandlers.cpp
    LinkReceiptOperations.cpp
  )
  list(APPEND KALVENTO_LINK_LIBS kalvento_printer_fp Qt6::Sql)
endif()
