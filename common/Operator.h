// Operator: the one door through which the programs speak to the person at
// the till.
//
// Three implementations stand behind it: the important-message window (Qt;
// every call is modal and returns once the operator has closed it), the
// headless one of a program run as a service (standard error; nothing waits
// for a person who is not there), and a scripted one for tests.
//
// What is shown (the caption "MSG - n", the catalogue text, the log line, the
// paper marker file) is decided by the caller; an Operator only presents.
// Calls come from the program's user-interface thread, one at a time.
#pragma once

#include <string>

namespace kalvento {

class Operator {
 public:
  virtual ~Operator() = default;

  // An important message: returns once the operator has read and closed it
  // (a headless program reports it and returns at once).
  virtual void ShowImportant(const std::string& caption, const std::string& text) = 0;

  // The printer is out of paper: returns when the interrupted command may be
  // sent again (once the operator has closed the prompt; a headless program
  // after a pause, so the command is retried until the paper is back).
  virtual void PromptPaper(const std::string& caption, const std::string& text) = 0;

  // A message that only informs; work goes on without waiting where nobody is
  // there to read it.
  virtual void Inform(const std::string& caption, const std::string& text) = 0;
};

// "Ask the application to terminate": a request that the program's loop and
// the request handlers test; the program ends once control returns to its
// loop. Owned by the application context; not thread-safe.
class TerminateRequest {
 public:
  void Request() { requested_ = true; }
  bool Requested() const { return requested_; }

 private:
  bool requested_ = false;
};

}  // namespace kalvento
