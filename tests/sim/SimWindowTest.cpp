// The optional window: what a person sees of the simulated printer, fed by the
// printer itself through its journal.
#include <gtest/gtest.h>

#include <QApplication>

#include "Cp1250.h"
#include "FiscalPrinter.h"
#include "PrinterView.h"
#include "SimWindow.h"
#include "Tape.h"

namespace kalvento::sim {
namespace {

// The entries come from the printer itself: each command is executed, the journal hands the entry
// to the listener, and the window shows the view's content after Refresh().
TEST(SimWindowTest, ShowsTheCustomerDisplayAndThePrintedTape) {
  int argc = 1;
  char name[] = "sim_window_tests";
  char* argv[] = {name, nullptr};
  // QApplication keeps references to argc and argv, so both must outlive it, and it must exist
  // before the window, as widgets cannot be built without it.
  QApplication app(argc, argv);

  PrinterState state;
  Journal journal;
  FixedClock clock{LocalTime{2026, 1, 1, 8, 0, 0, 0}};
  FiscalPrinter printer(state, journal, clock);
  PrinterView view;
  // The listener holds view by reference, so nothing may be journaled once view is gone.
  journal.SetListener([&view](const Json& entry) { view.AppendTape(TapeLines(entry)); });
  SimWindow window(view);
  window.show();

  const std::string letter(1, static_cast<char>(0xC0));
  // The literal is split after \x8A because a hex escape would otherwise take in the following "a"
  // as another digit.
  printer.Execute(107, "P" + letter +
                           "2,12.50,\x8A"
                           "argarepa");  // "Šargarepa" in CP1250
  printer.Execute(102, "1,4719,Ana");
  printer.Execute(48, "1;4719,1");
  // 2.000 x 12.50 makes 25.00, and the 30.00 paid below leaves the 5.00 of the KUSUR line.
  printer.Execute(52, "S2*2.000");
  printer.Execute(47, "UKUPNO 25.00");
  printer.Execute(53, "P30.00");
  printer.Execute(56, "");
  // The listener feeds only the tape, so the display lines are copied by hand, converted from
  // CP1250 to UTF-8.
  view.SetDisplay(Cp1250ToUtf8(state.displayUpper), Cp1250ToUtf8(state.displayLower));
  window.Refresh();

  EXPECT_EQ(window.DisplayUpper(), "UKUPNO 25.00");
  EXPECT_EQ(window.DisplayLower(), "");
  const QString tape = window.Tape();
  EXPECT_TRUE(tape.contains("FISKALNI ISECAK")) << tape.toStdString();
  EXPECT_TRUE(tape.contains(QString::fromUtf8("Šargarepa                25.00"))) << tape.toStdString();
  EXPECT_TRUE(tape.contains("  2.000 x 12.50"));
  EXPECT_TRUE(tape.contains("KUSUR                     5.00"));
  EXPECT_TRUE(tape.contains("Kasir: Ana"));

  printer.Execute(69, "0A");
  window.Refresh();
  EXPECT_TRUE(window.Tape().contains("DNEVNI IZVESTAJ Z"));
  EXPECT_TRUE(window.Tape().contains("Grupa 0                  25.00"));
}

}  // namespace
}  // namespace kalvento::sim
