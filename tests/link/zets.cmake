# The day close and the export files.
# Debian's python3, which has dbfread (scripts/setup-deps), before any other.
find_program(KALVENTO_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KALVENTO_SYSTEM_PYTHON3)
  find_program(KALVENTO_SYSTEM_PYTHON3 python3 REQUIRED)
endif()

kalvento_test(zets_rules_tests
  SOURCES ZetsRulesTest.cpp
  LIBS kalvento_link
  LABELS unit)

# Against an embedded copy of the clean database and the simulated printer
# on a pseudo-terminal; DBF files are read back by python3's dbfread.
kalvento_test(zets_tests
  SOURCES
    ZetsExportTest.cpp
    ZetsCloseTest.cpp
  LIBS kalvento_database_testing kalvento_sim_fixture
  LABELS integration
  ENVIRONMENT "FIREBIRD=${KALVENTO_FIREBIRD_CONF_DIR}")
target_include_directories(zets_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/settings)
target_compile_definitions(zets_tests PRIVATE KALVENTO_PYTHON3="${KALVENTO_SYSTEM_PYTHON3}")
