/*
 * Wires the link's parts together by passing earlier members by reference to later ones, and ties
 * the printer port's deferred work to the connection for as long as the parts live.
 */
#include "LinkParts.h"

namespace kalvento {

DeferredWorkGate::DeferredWorkGate(TFormConnection& connection, PrinterPort& port) : connection_(connection) {
  // The gate holds a reference to the port, so the port must outlive this object.
  connection_.SetStatementGate([&port] { port.FinishDeferredWork(); });
}

// Leaves the connection, which lives longer, without a call into the port.
DeferredWorkGate::~DeferredWorkGate() { connection_.SetStatementGate({}); }

// The gate comes first and so is destroyed last: statements run while other parts are destroyed
// still pass through it.
LinkParts::LinkParts(LinkContext& context, TFormConnection& connection, std::function<bool()> stopRequested)
    : gate(connection, context.Port()),
      zets(connection, context.Ini(), context.FP(), context.Machine().AnsiCodePage(), context.Time()),
      services{connection,        context.FP(),        context.Ini(),  zets,          context.Messages(),
               context.LinkLog(), context.Terminate(), context.Time(), context.Port()},
      answers([&context] { return context.Ini().GetFromFPDir(); }, context.Machine().AnsiCodePage()),
      work(answers),
      operations(work, services),
      commonLink(context, connection, zets),
      handlers(context, answers, commonLink, zets, operations),
      convert(context.Machine().AnsiCodePage(), context.Time()),
      pass(WorkPass::Parts{context.Ini(), convert, work, answers, handlers, commonLink, connection, context.FP(),
                           context.LinkLog(), context.Terminate()},
           std::move(stopRequested)) {}

}  // namespace kalvento
