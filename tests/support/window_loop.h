// What the tests of the real window share: running the loop's two halves for
// a while, and a keyboard hook that records what it is handed.
#pragma once
#include <cstdint>
#include <vector>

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
