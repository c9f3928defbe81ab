#include "m74render/replay.h"

#include "capture/capture_format.h"
#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "platform/tick.h"
#include "platform/wait.h"
#include "screens/screen.h"

namespace {
// The passes a pass may leave behind for reports still due; the program makes
// them at once, without sleeping.
constexpr int kReportPasses = 64;

// What a tick changes when nothing arrives (link/com.cpp's Timer and the pass
// after it) repeats: the watchdog and the byte timeout run down and stay
// there, the receiver drops a frame begun every 3 ticks, the blink phase
// turns every 10 ticks (so it comes back every 20) and the full report goes
// out every 55. Every counter starts below 256, so after 256 ticks each is in
// its cycle, and from then on the display after k more ticks is the display
// after k mod 660.
constexpr int64_t kSettleTicks = 256;
constexpr int64_t kCycleTicks = 660;   // the least common multiple of 3, 20 and 55

// A pass as the main loop makes it, and those that follow while a report is due.
void Pass() {
  for (int i = 0; i < kReportPasses; ++i) {
    ServiceInterrupts();
    DispPnl(Fn1, Fn2, Fn3, Fn4, Prep);
    SendSts();
    RecvSts(LEN);
    Screen();
    PresentScreen();
    if (!ReportDue()) return;
  }
}

// The last tick due by `us`: tick k (from 1) falls k tick lengths after the
// capture's start (at k * kTickNs / 1000 µs, rounded down).
int64_t LastTickBy(int64_t us) { return ((us + 1) * 1000 - 1) / kTickNs; }

// As many ticks, each with its pass, as leave the display as `count` would.
int64_t EquivalentTicks(int64_t count) {
  return count <= kSettleTicks + kCycleTicks ? count : kSettleTicks + (count - kSettleTicks) % kCycleTicks;
}

// Delivers every tick due by `us` in which nothing arrived: as many as make
// the same display, so that a long silence costs no more than a short one.
void TicksUntil(int64_t us, int64_t* next) {
  int64_t last = LastTickBy(us);
  if (last < *next) return;
  for (int64_t i = EquivalentTicks(last - *next + 1); i > 0; --i) {
    HeadlessTicks(1);
    Pass();
  }
  *next = last + 1;
}
}  // namespace

bool ReplayCapture(const char* path, int64_t at_us, char* why, size_t cap, CaptureReader* end) {
  static CaptureReader reader;
  static CaptureRecord rec;
  if (!CaptureOpen(&reader, path, why, cap)) return false;
  InitCOM(1);
  Pass();
  // Before a file begun by rotation the display heard nothing of this file.
  int64_t next_tick = 1, end_us = reader.base_us;
  TicksUntil(end_us < at_us ? end_us : at_us, &next_tick);
  bool beyond = false;   // the capture goes on past the moment
  while (CaptureNext(&reader, &rec)) {
    if (rec.us > at_us) {
      beyond = true;
      break;
    }
    end_us = rec.us;
    TicksUntil(rec.us, &next_tick);
    if (rec.direction != kCaptureReceived) continue;
    HeadlessSerialFeed(rec.bytes, rec.n);
    Pass();
  }
  // The display ended with the capture: a later moment shows its end.
  TicksUntil(beyond ? at_us : end_us, &next_tick);
  CaptureClose(&reader);
  CloseCOM();
  *end = reader;
  return true;
}
