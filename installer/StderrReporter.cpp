/*
 * Writes messages and notes to the stream it was given, flushing after each and indenting
 * continuation lines by four spaces.
 */
#include "StderrReporter.h"

namespace kalvento {

void StderrReporter::Error(const InstallMessage& message) {
  out_ << kErrorCaption << ' ' << message.Code() << ": ";
  for (const char c : message.text) {
    out_ << c;
    if (c == '\n') out_ << "    ";
  }
  out_ << std::endl;
}

void StderrReporter::Note(const std::string& text) { out_ << "Postavljac: " << text << std::endl; }

}  // namespace kalvento
