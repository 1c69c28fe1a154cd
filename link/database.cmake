# The database area: connection and statement helper, day records, answers.
list(APPEND KALVENTO_LINK_SOURCES
  P00_connection.cpp
  P30_lnkwork.cpp
  P32_zets.cpp
)
list(APPEND KALVENTO_LINK_LIBS Qt6::Core Qt6::Sql)
