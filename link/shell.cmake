# The work pass, the start-up recovery and the shell of the link service;
# the program Brovinta itself.
if(TARGET kalvento_printer_fp)
  list(APPEND KALVENTO_LINK_SOURCES
    InboundFiles.cpp
    WorkPass.cpp
    StopSignals.cpp
    StoppableOperator.cpp
    Mainlink.cpp
  )
  list(APPEND KALVENTO_LINK_LIBS Qt6::Widgets Qt6::Network)

  # The program: the shell's own main, outside the library it links (the
  # library target is defined after the areas are read).
  kalvento_program(Brovinta SOURCES main.cpp LIBS kalvento_link)
endif()
