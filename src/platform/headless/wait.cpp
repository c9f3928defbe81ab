// Headless event queue, delivery and waiting.
#include "platform/wait.h"

#include "platform/headless/headless.h"
#include "platform/headless/queue.h"

namespace {
constexpr int kQueueSize = 1 << 16;
// Virtual ticks WaitForEvents lets pass with nothing scripted before it asks
// the program to end: a test that forgot its Esc ends instead of hanging.
constexpr int kIdleTickLimit = 100000;

HeadlessEvent queue[kQueueSize];
int head, count;
int idle_ticks;
bool quit;
unsigned long delayed_ms;
long services;
}  // namespace

void HeadlessPush(const HeadlessEvent& e) {
  if (count == kQueueSize) return;   // a script longer than the queue loses its tail
  queue[(head + count) % kQueueSize] = e;
  ++count;
}

bool ServiceInterrupts() {
  ++services;
  bool events = false;
  // Only what is queued now, up to the end of a piece of the line: a handler
  // that queues more waits for the next call.
  for (int n = count; n > 0 && count > 0; --n) {
    HeadlessEvent e = queue[head];
    head = (head + 1) % kQueueSize;
    --count;
    if (e.kind == HeadlessEventKind::Piece) break;
    if (e.kind != HeadlessEventKind::Byte && e.kind != HeadlessEventKind::Tick) events = true;
    if (e.kind != HeadlessEventKind::Tick) HeadlessEndTickRun();
    switch (e.kind) {
      case HeadlessEventKind::Byte: HeadlessDeliverByte(e.value); break;
      case HeadlessEventKind::Piece: break;
      case HeadlessEventKind::Tick: events = HeadlessDeliverTick() || events; break;
      case HeadlessEventKind::Key: HeadlessDeliverKey(e); break;
      case HeadlessEventKind::FocusLost: HeadlessDeliverFocusLost(); break;
      case HeadlessEventKind::Quit: quit = true; break;
    }
  }
  return events;
}

void WaitForEvents() {
  if (count > 0) {
    idle_ticks = 0;
    return;
  }
  // Virtual time moves on to the next tick that is not quiet, as the loop
  // sleeps through the quiet ones.
  int ticks = HeadlessTicksToLoud();
  idle_ticks += ticks;
  if (idle_ticks > kIdleTickLimit) {
    quit = true;
    return;
  }
  HeadlessTicks(ticks);
}

void Delay(unsigned ms) { delayed_ms += ms; }
unsigned long HeadlessDelayedMs() { return delayed_ms; }
long HeadlessServiceCount() { return services; }
int HeadlessQueued() { return count; }

bool QuitRequested() { return quit; }

void HeadlessWakeEnd() { HeadlessPush({HeadlessEventKind::Piece, 0, 0, 0}); }
void HeadlessQuit() { HeadlessPush({HeadlessEventKind::Quit, 0, 0, 0}); }
void HeadlessFocusLost() { HeadlessPush({HeadlessEventKind::FocusLost, 0, 0, 0}); }

void HeadlessTicks(int n) {
  for (int i = 0; i < n; ++i) HeadlessPush({HeadlessEventKind::Tick, 0, 0, 0});
}

void HeadlessResetWait() {
  head = count = idle_ticks = 0;
  quit = false;
  delayed_ms = 0;
  services = 0;
}

void HeadlessReset() {
  HeadlessResetWait();
  HeadlessResetSerial();
  HeadlessResetTick();
  HeadlessResetKeyboard();
  HeadlessResetDisplay();
  HeadlessResetMemory();
}
