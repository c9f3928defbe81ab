// Headless tick: the virtual clock moves only when a test says so.
#include "platform/tick.h"

#include "platform/headless/queue.h"

namespace {
TickHandler handler;
}

TickHandler TickSetHandler(TickHandler h) {
  TickHandler old = handler;
  handler = h;
  return old;
}

void HeadlessDeliverTick() {
  if (handler) handler();
}

void HeadlessResetTick() { handler = nullptr; }
