// The bookkeeping of the card's buffers: which one is on the screen, which may
// be written, and what each of them still lacks of the picture.
//
// The picture is built in ordinary memory (the frame); a present copies into
// a buffer only what changed since that buffer was last written, then shows
// it. With two buffers the one written is never the one on the screen, and
// while a flip is queued (both buffers in use until the card takes the new
// one at its vertical blank) none is written: the present waits for the flip.
// With one buffer (a driver without page flips) it is written in place.
//
// Rectangles are in the frame's pixels. Pure logic: no card behind it.
#pragma once
#include "platform/common/region.h"

constexpr int kMaxBuffers = 2;
// Rectangles a buffer keeps owing; more are merged into one around them all.
constexpr int kOwedRects = 16;

struct Owed {
  ScreenRect rect[kOwedRects];
  int n;
};

struct Flips {
  int buffers;            // 1 or 2
  int front;              // the buffer on the screen
  bool queued;            // a flip to the other buffer is under way
  Owed owed[kMaxBuffers];
};

// Buffer 0 on the screen and every buffer owing all of a frame w x h.
void FlipsReset(Flips* f, int buffers, int w, int h);

// A part of the frame changed: every buffer owes it.
void FlipsChanged(Flips* f, const ScreenRect& r);
// Every buffer owes all of the frame (the screen given back, new colours).
void FlipsAllOwed(Flips* f, int w, int h);

// The buffer a present may write now, -1 while a flip is under way.
int FlipsWritable(const Flips& f);
// The buffer written (all it owed copied in): it owes nothing, and with two
// buffers a flip to it is under way.
void FlipsWritten(Flips* f, int buffer);
// The card took the buffer flipped to: it is the front one now.
void FlipsShown(Flips* f);
// Whether the buffer owes anything.
bool FlipsOwes(const Flips& f, int buffer);
