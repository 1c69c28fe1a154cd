// MenuMessages: the menu's two message boxes, modal, with an OK button and
// the program's name as caption. The text is shown as plain text (answers
// come from files and the printer; never read them as markup).
//
// ShowMessage: what the link answered, the printer's status, a remark on the
// operator's input. ShowWarning: what the operator must know before going
// on (no answer yet), with the warning icon. ShowError: a failure (the link not running, a file that
// cannot be written), with the error icon.
//
// GUI thread only; needs a QApplication.
#pragma once

#include <string>

class QWidget;

namespace kalvento {

inline constexpr const char* kMenuProgramName = "Brovinta_MENU";

void ShowMessage(QWidget* parent, const std::string& text);
void ShowWarning(QWidget* parent, const std::string& text);
void ShowError(QWidget* parent, const std::string& text);

}  // namespace kalvento
