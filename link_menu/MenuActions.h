// MenuActions: the menu's table of actions, in one place for the window and
// the parameter dialog: the 28 panels (key, caption, place), the
// confirmation text of each action, the dialog's layout for it and the
// command codes it sends.
//
// Keys are the upper-case key characters of the panels ('1'..'9', 'A'..'X').
// Texts are UTF-8. Pure data; thread-safe.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace kalvento {

struct MenuPanelEntry {
  char key;
  std::string_view caption;  // begins with the key and a point
  int column;                // 0, 1, 2
  int row;                   // 0 at the top
};

// Every panel, in column order and from the top down.
std::span<const MenuPanelEntry> MenuPanelTable();

// Panels that carry no action: "9.", "G.", "H. ", "I.", "N.", "T.".
bool IsNoActionKey(char key);

// The text the dialog shows for the action, lines separated by "\r\n";
// empty for keys without one.
std::string_view ConfirmationText(char key);

// Compact: buttons at top 160, dialog 280 high (actions without input or
// with a single choice). Tall: buttons at top 225, 325 high.
enum class DialogLayout { Compact, Tall };
DialogLayout LayoutFor(char key);

// The command code(s) the action sends, in order: one code, or 10 and 20 for
// 'K', 156 to 159 for 'L'. Empty for 'F' (the operator types the code) and
// for keys that send nothing.
std::vector<int> CommandCodes(char key);

}  // namespace kalvento
