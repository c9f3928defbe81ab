/*
 * Keeps for each buffer a list of changed rectangles not yet copied into it. A change joins every
 * list, but a write empties only the written buffer's, so the other still owes it. FlipsReset
 * comes first; then each present goes through FlipsWritable, FlipsWritten and, with two buffers,
 * FlipsShown.
 */
#include "platform/kms/flip.h"

namespace {
ScreenRect Around(const ScreenRect& a, const ScreenRect& b) {
  const int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  const int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const ScreenRect& in, const ScreenRect& out) {
  return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w && in.y + in.h <= out.y + out.h;
}

void Owe(Owed* o, const ScreenRect& r) {
  for (int i = 0; i < o->n; ++i)
    if (Inside(r, o->rect[i])) return;
  if (o->n < kOwedRects) {
    o->rect[o->n++] = r;
    return;
  }
  // Full: one rectangle around them all.
  ScreenRect all = r;
  // {0,0,10,10} and {20,5,10,10} become {0,0,30,15}: unchanged pixels are owed too, but no change
  // is lost.
  for (int i = 0; i < o->n; ++i) all = Around(all, o->rect[i]);
  o->rect[0] = all;
  o->n = 1;
}
}  // namespace

void FlipsReset(Flips* f, int buffers, int w, int h) {
  f->buffers = buffers < 1 ? 1 : buffers > kMaxBuffers ? kMaxBuffers : buffers;
  f->front = 0;
  f->queued = false;
  FlipsAllOwed(f, w, h);
}

void FlipsChanged(Flips* f, const ScreenRect& r) {
  // An empty rectangle at 0,0 would stretch a merge to the corner.
  if (r.w <= 0 || r.h <= 0) return;
  for (int b = 0; b < f->buffers; ++b) Owe(&f->owed[b], r);
}

void FlipsAllOwed(Flips* f, int w, int h) {
  for (int b = 0; b < f->buffers; ++b) f->owed[b] = {{{0, 0, w, h}}, 1};
}

int FlipsWritable(const Flips& f) {
  if (f.buffers == 1) return 0;
  return f.queued ? -1 : 1 - f.front;
}

void FlipsWritten(Flips* f, int buffer) {
  // Drops changes noted since the copy too, so none may come between.
  f->owed[buffer].n = 0;
  if (f->buffers > 1) f->queued = true;
}

void FlipsShown(Flips* f) {
  // With one buffer nothing is ever queued, so front stays 0.
  if (!f->queued) return;
  f->queued = false;
  f->front = 1 - f->front;
}

bool FlipsOwes(const Flips& f, int buffer) { return f.owed[buffer].n > 0; }
