// InstallReporter: where the installer's messages go, in the order they
// happen: message boxes with a screen, standard error without one.
#pragma once

#include <string>

#include "InstallMessages.h"

namespace kalvento {

class InstallReporter {
 public:
  virtual ~InstallReporter() = default;
  // A fatal error or a warning (see InstallMessages.h).
  virtual void Error(const InstallMessage& message) = 0;
  // Something left out that is no error (an existing file kept, a shortcut
  // without a desktop to put it on).
  virtual void Note(const std::string& text) = 0;
};

}  // namespace kalvento
