// Headless tick: the virtual clock moves only when a test says so.
#include "platform/tick.h"

#include "platform/headless/queue.h"

namespace {
TickHandler handler;
QuietTicksFn quiet_fn;
bool quiet_off;
long delivered;
}  // namespace

TickHandler TickSetHandler(TickHandler h) {
  TickHandler old = handler;
  handler = h;
  return old;
}

void TickSetQuiet(QuietTicksFn quiet) { quiet_fn = quiet; }

// Whether this tick is quiet is asked before it runs, as the loop asks before
// it sleeps.
bool HeadlessDeliverTick() {
  bool quiet = !quiet_off && quiet_fn && quiet_fn() > 0;
  ++delivered;
  if (handler) handler();
  return !quiet;
}

void HeadlessEveryTickLoud(bool on) { quiet_off = on; }
long HeadlessTickCount() { return delivered; }

void HeadlessResetTick() {
  handler = nullptr;
  quiet_fn = nullptr;
  quiet_off = false;
  delivered = 0;
}
