// Headless tick: the virtual clock moves only when a test says so.
#include "platform/tick.h"

#include "platform/headless/queue.h"

namespace {
TickHandler handler;
QuietTicksFn quiet_fn;
bool quiet_off;
long delivered;
int quiet_left = -1;   // quiet ticks left in this run of ticks; -1: not asked yet
}  // namespace

TickHandler TickSetHandler(TickHandler h) {
  TickHandler old = handler;
  handler = h;
  return old;
}

void TickSetQuiet(QuietTicksFn quiet) { quiet_fn = quiet; }

namespace {
// The quiet ticks left in this run: asked at its first tick.
int QuietLeft() { return quiet_left >= 0 ? quiet_left : quiet_fn && !quiet_off ? quiet_fn() : 0; }
}  // namespace

// A run of ticks with nothing else between them is what the loop sleeps
// through: how many of them are quiet is asked before the first, as the loop
// asks before it sleeps, and the one after those is not.
bool HeadlessDeliverTick() {
  int left = QuietLeft();
  bool quiet = left > 0;
  quiet_left = quiet ? left - 1 : -1;
  ++delivered;
  if (handler) handler();
  return !quiet;
}

void HeadlessEndTickRun() { quiet_left = -1; }

int HeadlessTicksToLoud() { return QuietLeft() + 1; }

void HeadlessEveryTickLoud(bool on) { quiet_off = on; }
long HeadlessTickCount() { return delivered; }

void HeadlessResetTick() {
  handler = nullptr;
  quiet_fn = nullptr;
  quiet_off = false;
  delivered = 0;
  quiet_left = -1;
}
