# Receipts: the receipt file and its rules, sale items and the article table,
# payments, the receipt object and the receipt handler of the work form.
if(TARGET kalvento_printer_fp)
  list(APPEND KALVENTO_LINK_SOURCES
    ReceiptFile.cpp
    P31_saleitem.cpp
    P31_payitem.cpp
    P31_bon.cpp
    ReceiptHandler.cpp
  )
endif()
