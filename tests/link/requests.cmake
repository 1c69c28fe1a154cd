# The start-up checks, the article synchronisation and the handlers of
# command, text and article files, on the simulated printer over a
# pseudo-terminal and an embedded copy of the clean database.
kalvento_test(requests_tests
  SOURCES
    CommonLinkTest.cpp
    RequestHandlersTest.cpp
  LIBS kalvento_database_testing kalvento_sim_fixture kalvento_link
  LABELS integration
  TIMEOUT 300
  ENVIRONMENT "FIREBIRD=${KALVENTO_FIREBIRD_CONF_DIR}")
