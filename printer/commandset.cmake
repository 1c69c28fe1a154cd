# The printer object: every printer operation by name on top of the command
# record. Kept apart from the transport so that programs that only exchange
# raw commands need not link it.
if(TARGET kalvento_printer)
  kalvento_library(kalvento_printer_fp SOURCES P00_fp.cpp LIBS kalvento_printer kalvento_common)
endif()
