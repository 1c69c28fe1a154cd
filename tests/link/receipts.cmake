# Receipts against the simulated printer on a pseudo-terminal and an embedded
# database: the file and its rules, printing, payments, recovery.
kalvento_test(receipt_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/LinkRig.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ReceiptPrintingTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ReceiptRulesTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ReceiptRecoveryTest.cpp
  LIBS kalvento_database_testing kalvento_sim_fixture kalvento_printer
  LABELS integration
  ENVIRONMENT "FIREBIRD=${KALVENTO_FIREBIRD_CONF_DIR}"
  TIMEOUT 300)
target_include_directories(receipt_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/settings)
