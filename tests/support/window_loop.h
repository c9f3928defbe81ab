// What the tests of the real window share: running the loop's two halves for
// a while, and a keyboard hook that records what it is handed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "support/process.h"

// Waits and delivers, as the main loop does, for `ms` milliseconds.
inline void Pump(int ms) {
  long long deadline = NowMs() + ms;
  while (NowMs() < deadline) {
    WaitForEvents();
    ServiceInterrupts();
  }
}

// Keys the hook saw, in order; it keeps F1..F4 as the program's hook does.
inline std::vector<int> hooked;
inline bool Hook(uint8_t code) {
  hooked.push_back(code);
  uint8_t press = code & 0x7F;
  return press >= 0x3B && press <= 0x3E;
}

// Everything waiting in the typed-key queue, read as the main loop reads it.
inline std::vector<int> Typed() {
  std::vector<int> codes;
  while (KbdHit()) codes.push_back(KbdRead());
  return codes;
}

// Opens the window (the graphics mode) on the X server that DISPLAY names and
// waits for it, pumping meanwhile so that what SDL asked of the server goes
// out; the window's X id, empty when none came. On a busy machine the X
// connection is now and then refused (the mode is then not taken): the switch
// is tried again.
inline std::string OpenWindowOn(const Xvfb& x) {
  for (int attempt = 0; attempt < 3 && DisplayGetMode() != kMode640x480x16; ++attempt)
    DisplaySetMode(kMode640x480x16);
  std::string id;
  if (DisplayGetMode() != kMode640x480x16) return id;
  WaitFor([&] {
    Pump(20);
    return !(id = OnDisplay(x, "xdotool search --name ^m74clcd$", 5)).empty();
  }, 15000);
  return id;
}
