// IgnoringFailure: runs one step of bringing a receipt to an end whose
// failure must not stop the steps after it (the next step, or the next start,
// deals with what is left).
#pragma once

#include <exception>

namespace kalvento {

template <typename Step>
void IgnoringFailure(Step step) {
  try {
    step();
  } catch (const std::exception&) {
    // Deliberately dropped; see above.
  }
}

}  // namespace kalvento
