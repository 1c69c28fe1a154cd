// MDMsgCatalogue: the numbered messages of the family's message dialog.
//
// One fixed catalogue for the whole family of programs (store, price list,
// point of sale, link); the launcher shows number 103. Slots 0 to 999; a slot
// that holds no message, and any number outside the slots, reads as empty
// text. Messages name their one parameter "<#1>"; the marker stays in the
// text, the dialog shows the parameter beside it. Texts are UTF-8.
// Read-only and safe from any thread.
#pragma once

#include <string_view>

namespace kalvento {

class MDMsgCatalogue {
 public:
  static constexpr int kMessageCount = 1000;

  // The text of message n; empty when n is not a filled slot.
  static std::string_view Text(int n);
};

}  // namespace kalvento
