# The work pass, the start-up recovery and the shell of the link service, in a
# library of their own on top of kalvento_link (only the program and its tests
# need the shell's local sockets and signals); the program Brovinta itself.
if(TARGET kalvento_printer_fp)
  kalvento_library(kalvento_link_shell
    SOURCES
      InboundFiles.cpp
      WorkPass.cpp
      StopSignals.cpp
      StoppableOperator.cpp
      Mainlink.cpp
    LIBS kalvento_link Qt6::Widgets Qt6::Network)

  kalvento_program(Brovinta SOURCES main.cpp LIBS kalvento_link_shell)
endif()
