// The keyboard hook. F1..F4 are the machine panel's keys: their press and
// release become the key states and they never reach the typed-key queue.
#include "input/kbd.h"

#include "core/records.h"
#include "platform/keyboard.h"

uint8_t scancode;

namespace {
KbdHook OldKbdHandler;

struct PanelKey {
  uint8_t code;     // set-1 scan code; the release is code | 0x80
  int16_t* state;
};
const PanelKey kPanelKeys[] = {{0x3B, &Fn1}, {0x3C, &Fn2}, {0x3D, &Fn3}, {0x3E, &Fn4}};
}  // namespace

void InitKbd() { OldKbdHandler = KbdSetHook(KbdHandler); }

void CloseKbd() { KbdSetHook(OldKbdHandler); }

// A panel key's state is set before the event goes on to the earlier handler;
// whatever that handler lets into the queue for it is taken out again.
bool KbdHandler(uint8_t code) {
  scancode = code;
  bool panel = false;
  for (const PanelKey& k : kPanelKeys) {
    if ((code & 0x7F) != k.code) continue;
    *k.state = (code & 0x80) ? 0 : 1;   // auto-repeat presses set it to 1 again
    panel = true;
  }
  bool earlier = OldKbdHandler && OldKbdHandler(code);
  return panel || earlier;
}
