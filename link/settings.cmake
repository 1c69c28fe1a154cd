# Settings, utilities, the message catalogue, the operator's windows and the
# application context of the link.
list(APPEND KALVENTO_LINK_SOURCES
  P00_inilink.cpp
  P00_util.cpp
  P00_msg.cpp
  P00_yellowmsg.cpp
  HeadlessOperator.cpp
)
list(APPEND KALVENTO_LINK_LIBS Qt6::Widgets)
# The parts that speak to the printer need the printer object.
if(TARGET kalvento_printer_fp)
  list(APPEND KALVENTO_LINK_SOURCES
    P00_fpdef.cpp
    ImportantMessages.cpp
    LinkContext.cpp
  )
  list(APPEND KALVENTO_LINK_LIBS kalvento_printer_fp)
endif()
