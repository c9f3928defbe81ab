// The keyboard hook: F1..F4 become the panel key states Fn1..Fn4 and never
// reach the typed-key queue; every other key passes unchanged.
#pragma once
#include <cstdint>

void InitKbd();
void CloseKbd();
bool KbdHandler(uint8_t scancode);   // true: the key is kept out of the queue

extern uint8_t scancode;   // the last scan code the hook saw
