// LinkParts: the link's parts between the application context and the work
// pass, built in one place in the order they depend on one another. The
// shell (TFormMainLINK) and the test rigs build the link through it, so a
// new part is added here once.
//
// In construction order (members are destroyed in the reverse order):
//   gate        finishes the printer port's deferred work before every
//               statement on the connection (PrinterPort::RunDuringNextRead)
//   zets        the open day, the day close and the exports
//   services    the bundle the receipt object and the sale items work with
//   answers     the writer of every answer file
//   work        the work form: receipt handler and recovery
//   operations  the receipt side the request handlers borrow
//   commonLink  the start-up checks and the article synchronisation
//   handlers    the handlers of command, text and article files
//   convert     the conversion of incoming files into data packets
//   pass        the work pass
//
// The work form gets no receipt object here: the shell gives it one after
// its start-up checks (TFormLnkWork::SetReceipt), and takes it back at the
// end. The context and the connection are borrowed and must outlive the
// parts. Construction throws only what the parts' constructors throw.
// Main thread only.
#pragma once

#include <functional>

#include "AnswerWriter.h"
#include "LinkContext.h"
#include "LinkReceiptOperations.h"
#include "P00_connection.h"
#include "P00_convert.h"
#include "P30_commonlink.h"
#include "P30_lnkwork.h"
#include "P32_zets.h"
#include "ReceiptServices.h"
#include "RequestHandlers.h"
#include "WorkPass.h"

namespace kalvento {

// While it lives, every statement on `connection` first finishes the work
// deferred on `port` (TFormConnection::SetStatementGate).
class DeferredWorkGate {
 public:
  DeferredWorkGate(TFormConnection& connection, PrinterPort& port);
  ~DeferredWorkGate();
  DeferredWorkGate(const DeferredWorkGate&) = delete;
  DeferredWorkGate& operator=(const DeferredWorkGate&) = delete;

 private:
  TFormConnection& connection_;
};

struct LinkParts {
  // `stopRequested`: asked by the work pass before every file.
  LinkParts(LinkContext& context, TFormConnection& connection, std::function<bool()> stopRequested);
  LinkParts(const LinkParts&) = delete;
  LinkParts& operator=(const LinkParts&) = delete;

  DeferredWorkGate gate;
  TFormZets zets;
  ReceiptServices services;
  AnswerWriter answers;
  TFormLnkWork work;
  LinkReceiptOperations operations;
  TFormCommonLink commonLink;
  RequestHandlers handlers;
  TFormConvert convert;
  WorkPass pass;
};

}  // namespace kalvento
