// The picture and state the web view serves: staged by the main loop from the
// display's observer, with the rectangles each picture changed; taken by the
// web threads. The main loop only copies; every PNG (the whole picture for
// /screen.png, the changed rectangles for a stream) is made on a web thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mqtt/state.h"

struct ScreenRect;

constexpr size_t kFramePngMax = 256 * 1024;   // 640 x 480 at 4 bits a pixel, stored, is 150 KB

// Main loop: the observer's picture and rectangles into the staging picture,
// with the state of this moment. The first call after FrameReset takes the
// whole picture.
void FrameObserve(const uint32_t* rgb, const ScreenRect* rects, int n);

// Main loop: the state alone (at start, before the first picture).
void FrameTakeState();

// Forgets the staging picture and wakes nobody; before the server starts.
void FrameReset();

// What a viewer has been told so far; zero: nothing yet.
struct FrameSeen {
  uint64_t picture;
  uint64_t state;
};

// What changed since `seen`, waiting up to `wait_ms` for a change; updates
// `seen` to what it returns. `picture_after_ms`: a new picture counts only
// once this much time has passed (the viewers' rate limit), a new state at
// once. Returns false when nothing changed in time or the view is ending.
struct FrameNews {
  bool picture;            // a new picture: its number in seen.picture
  bool state;              // a new state: in `state`
  MqttState stateNow;
};
bool FrameWait(FrameSeen* seen, long long wait_ms, long long picture_after_ms, FrameNews* news);

// Ends every wait at once (the view is stopping); FrameReset lifts it.
void FrameWakeAll();

// Hands the current picture as PNG (palette, 4 bits a pixel, exact colours)
// to `take`, which must copy what it keeps; false when the picture has more
// than 16 colours. Encodes only when the picture changed since the last time.
using PngTaker = void (*)(const uint8_t* png, size_t n, void* context);
bool FramePng(PngTaker take, void* context);

// The state as of the last picture.
MqttState FrameState();

// A stream's picture event: the rectangles that changed after picture
// `*sent` (0: none sent yet), each as a PNG of its own, base64, with its
// place, read from the staging picture of this moment:
//   event: picture
//   data: NUMBER
//   data: X Y W H PNG        (one line for each rectangle)
// A stream that is more than kFrameHistory pictures behind, or new, gets the
// whole picture as one rectangle. Sets `*sent` to the picture's number; the
// event's length in `out`, 0 when nothing is new or it cannot be made.
constexpr int kFrameHistory = 32;          // pictures whose rectangles are kept
constexpr int kFrameEventRectsMax = 16;    // more in one event: their bounding box
// The whole picture at worst (PNG, base64) and the lines around it.
constexpr size_t kFrameEventMax = (kFramePngMax + 2) / 3 * 4 + 1024;
size_t FrameUpdateEvent(uint64_t* sent, char* out, size_t cap);

// Encodes a 640 x 480 picture 0xRRGGBB as such a PNG; 0 when it has more than
// 16 colours or `cap` is too small.
size_t EncodePalettePng(const uint32_t* rgb, uint8_t* out, size_t cap);
