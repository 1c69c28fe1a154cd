# The printer exchange: log writer, serial line, frame codec, the command
# record FPCommand00, the status bits by name and the per-command trace.
kalvento_library(kalvento_printer
  SOURCES
    P00_log.cpp
    TtySerialLine.cpp
    FrameCodec.cpp
    P00_fpsend.cpp
    P00_fpcommand.cpp
    StatusNames.cpp
    PrinterTrace.cpp
  LIBS kalvento_common)
