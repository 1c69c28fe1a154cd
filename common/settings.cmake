# Settings base of the family's programs, named locks and the operator seam.
list(APPEND KALVENTO_COMMON_SOURCES
  P00_iniappl.cpp
  NamedMutex.cpp
)
