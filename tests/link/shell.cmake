# The work pass's view of the inbound folder (the running link itself is
# tested end to end in tests/e2e).
kalvento_test(inbound_files_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InboundFilesTest.cpp
  LIBS kalvento_database_testing kalvento_link_shell
  LABELS unit)
