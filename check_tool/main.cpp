// Proveravac: finds the FP-550 on COM1 to COM12 and tells its port, its clock
// and whether the customer display is connected (see CheckToolMain.h). The
// same source makes both builds; KALVENTO_CHECK_TOOL_REDUCED picks the
// reduced one.
#include "CheckToolMain.h"

int main(int argc, char** argv) {
#ifdef KALVENTO_CHECK_TOOL_REDUCED
  return kalvento::RunCheckTool(kalvento::CheckToolEdition::Reduced, argc, argv);
#else
  return kalvento::RunCheckTool(kalvento::CheckToolEdition::Full, argc, argv);
#endif
}
