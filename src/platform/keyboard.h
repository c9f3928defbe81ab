// Keyboard service: key press and release events and the typed-key queue.
#pragma once
#include <cstdint>

// The keyboard "interrupt": called for every press and release, in order, with
// the PC's scan code of set 1 (release = press code | 0x80): F1..F4 are
// 0x3B..0x3E, F5 0x3F, Esc 0x01, Left 0x4B, Right 0x4D. It returns true to keep
// the key out of the typed-key queue. When the window loses the keyboard focus
// every held F1..F4 is delivered as released. A drawn panel key pressed by a
// finger or the mouse comes the same way, and a key held both ways is
// released once both have let go.
using KbdHook = bool (*)(uint8_t scancode);
KbdHook KbdSetHook(KbdHook hook);

// The typed-key queue, as the PC's: KbdHit tells whether a key is waiting;
// KbdRead takes one code: the character code, or 0 and on the next read the
// extended code (Right 77, Left 75, F5 63). Esc is the character code 27.
// The codes are the PC keyboard's with Shift, Ctrl, Alt and the locks (Ctrl+
// Right 116, Shift+F5 88, Alt+] the extended code 27).
bool KbdHit();
int KbdRead();
