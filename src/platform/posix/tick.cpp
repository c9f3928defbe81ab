// The PC's timer tick on the monotonic clock.
#include "platform/tick.h"

#include <time.h>

#include "platform/posix/linux.h"

namespace {
TickHandler handler;
QuietTicksFn quiet_fn;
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

void TickSetQuiet(QuietTicksFn quiet) { quiet_fn = quiet; }

namespace {
int Quiet() {
  int q = quiet_fn ? quiet_fn() : 0;
  return q < 0 ? 0 : q > kQuietTicksMax ? kQuietTicksMax : q;
}
}  // namespace

// The quiet ticks the loop slept through are all delivered. Of those beyond
// them, missed while the process did not run, the newest kTickCatchUp are
// caught up; the schedule keeps its phase. True when a tick that is not quiet
// came.
bool LinuxServiceTicks(int64_t now) {
  Start();
  if (now < next_due) return false;
  int64_t quiet = Quiet();
  int64_t due = (now - next_due) / kTickNs + 1;
  next_due += due * kTickNs;
  int64_t deliver = due < quiet + kTickCatchUp ? due : quiet + kTickCatchUp;
  for (int64_t n = deliver; n > 0; --n)
    if (handler) handler();
  return due > quiet;
}

int64_t LinuxNextTick() {
  Start();
  return next_due;
}

int64_t LinuxNextLoudTick() { return LinuxNextTick() + Quiet() * kTickNs; }
