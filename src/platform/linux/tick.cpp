// The PC's timer tick on the monotonic clock.
#include "platform/tick.h"

#include <time.h>

#include "platform/linux/linux.h"

namespace {
TickHandler handler;
bool started;
int64_t next_due;   // when the next tick is due, on LinuxNow's clock
int64_t shift;      // tests only

void Start() {
  if (started) return;
  started = true;
  next_due = LinuxNow() + kTickNs;
}
}  // namespace

int64_t LinuxNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec + shift;
}

void LinuxShiftClock(int64_t ns) { shift += ns; }

TickHandler TickSetHandler(TickHandler h) {
  Start();
  TickHandler old = handler;
  handler = h;
  return old;
}

// Ticks missed while the process did not run are caught up, the newest
// kTickCatchUp of them; the schedule keeps its phase.
bool LinuxServiceTicks(int64_t now) {
  Start();
  if (now < next_due) return false;
  int64_t due = (now - next_due) / kTickNs + 1;
  next_due += due * kTickNs;
  for (int64_t n = due < kTickCatchUp ? due : kTickCatchUp; n > 0; --n)
    if (handler) handler();
  return true;
}

int64_t LinuxNextTick() {
  Start();
  return next_due;
}
