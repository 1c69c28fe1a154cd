# The printer exchange: log writer, serial line, frame codec and the command
# record FPCommand00.
kalvento_library(kalvento_printer
  SOURCES
    P00_log.cpp
    TtySerialLine.cpp
    FrameCodec.cpp
    P00_fpsend.cpp
    P00_fpcommand.cpp
  LIBS kalvento_common)
