// ReceiptServices: the link's process-wide parts that receipts and articles
// work with, handed around as one bundle.
//
// The shell builds it once at start-up from the application context, the
// database connection and the day-record form, and gives it to the receipt
// object (Bon), which lends it to its sale items and payments; the article
// handler passes it to the sale items it creates without a receipt.
// Every part is borrowed and must outlive everything the bundle is given to.
// GUI thread only, like the parts themselves.
#pragma once

#include "Clock.h"
#include "Operator.h"
#include "P00_connection.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "P00_log.h"
#include "P00_msg.h"
#include "P32_zets.h"

namespace kalvento {

struct ReceiptServices {
  TFormConnection& Connection;
  TFormFP& FP;
  // UvekPunNaziv (read at every sale), TerminalNo, SaljiRacunUvek, folders.
  const IniLink& Settings;
  // GetOpenZetId for the rows of a receipt (Bon::OpenDayId); the receipt
  // export.
  TFormZets& Zets;
  // Texts of the line rules and of the printer messages.
  const Msg& Messages;
  // LINK_log.txt: archive failures.
  const Log& LinkLog;
  // The "ask the application to terminate" flag a lost printer raises.
  TerminateRequest& Terminate;
  // Time stamps of sale and payment rows.
  const Clock& Time;
  // The printer's port: database work that may run while a reply is on its
  // way is handed to it (PrinterPort::RunDuringNextRead).
  PrinterPort& Port;
};

}  // namespace kalvento
