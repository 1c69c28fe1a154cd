// PhysicalKeys: the letter key an operator pressed, whatever the keyboard
// layout.
//
// The menu's letters (A, B, ... X) name keys, not characters: under a
// Cyrillic layout (setxkbmap rs) the key labelled A types "а", and Qt then
// reports a Cyrillic key, not Qt::Key_A. LetterKey() gives Qt::Key_A to
// Qt::Key_Z for a key event: the key Qt reports when the layout makes it a
// Latin letter (so AZERTY's A is still A), else the letter at that place on
// the US keyboard, read from the native key code (X11 and Wayland: the evdev
// code + 8). 0 when the key is no letter, or the platform gives no native
// code (offscreen, unknown keyboards).
// Pure; thread-safe.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace kalvento {

// The US-keyboard letter of an X11/Wayland key code; 0 when it has none.
int LetterOfKeyCode(std::uint32_t nativeScanCode);

int LetterKey(const QKeyEvent& event);

}  // namespace kalvento
