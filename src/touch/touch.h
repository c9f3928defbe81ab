// The drawn operator panel under a finger or the mouse. A press on one of the
// four drawn keys holds that key until the same finger or button is lifted,
// wherever it is lifted; a press on the left or right half of the switch plate
// turns the switch one step, as the arrow keys do.
#pragma once
#include <cstdint>

// One finger of one touch device, or the mouse (a device of its own).
struct TouchPointer {
  int64_t device, finger;
};

// What a press or a lift asks of the keyboard.
struct TouchAction {
  enum Kind : uint8_t {
    kNothing,
    kHold,    // the key of set-1 press code `code` goes down
    kLetGo,   // the key of `code` is no longer held by any pointer
    kType,    // the extended code `code` is typed
  } kind;
  uint8_t code;
};

// A press at screen pixel (sx, sy) of the 640 x 480 screen.
TouchAction TouchPress(TouchPointer p, int sx, int sy);
// The pointer is lifted.
TouchAction TouchLift(TouchPointer p);
// Every pointer is forgotten (the keys they held are released elsewhere).
void TouchForget();
