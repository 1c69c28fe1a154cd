#include "PhysicalKeys.h"

#include <QKeyEvent>

namespace kalvento {
namespace {

// The three letter rows of the US keyboard: their first key codes and letters.
struct LetterRow {
  std::uint32_t firstCode;
  const char* letters;
};
constexpr LetterRow kRows[] = {
    {24, "QWERTYUIOP"},
    {38, "ASDFGHJKL"},
    {52, "ZXCVBNM"},
};

}  // namespace

int LetterOfKeyCode(std::uint32_t nativeScanCode) {
  for (const LetterRow& row : kRows) {
    for (std::uint32_t i = 0; row.letters[i] != '\0'; ++i) {
      if (row.firstCode + i == nativeScanCode) return Qt::Key_A + (row.letters[i] - 'A');
    }
  }
  return 0;
}

int LetterKey(const QKeyEvent& event) {
  if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) return event.key();
  return LetterOfKeyCode(event.nativeScanCode());
}

}  // namespace kalvento
