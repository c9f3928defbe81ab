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

// Tick k (from 1) falls k tick lengths after the capture's start.
int64_t TickUs(int64_t k) { return k * kTickNs / 1000; }

// Delivers every tick due by `us`, each with its pass.
void TicksUntil(int64_t us, int64_t* next) {
  for (; TickUs(*next) <= us; ++*next) {
    HeadlessTicks(1);
    Pass();
  }
}
}  // namespace

bool ReplayCapture(const char* path, int64_t at_us, char* why, size_t cap) {
  static CaptureReader reader;
  static CaptureRecord rec;
  if (!CaptureOpen(&reader, path, why, cap)) return false;
  InitCOM(1);
  Pass();
  int64_t next_tick = 1, end_us = 0;
  bool beyond = false;   // the capture goes on past the moment
  while (CaptureNext(&reader, &rec)) {
    if (rec.us > at_us) {
      beyond = true;
      break;
    }
    end_us = rec.us;
    if (rec.direction != kCaptureReceived) continue;
    TicksUntil(rec.us, &next_tick);
    HeadlessSerialFeed(rec.bytes, rec.n);
    Pass();
  }
  // The display ended with the capture: a later moment shows its end.
  TicksUntil(beyond ? at_us : end_us, &next_tick);
  CaptureClose(&reader);
  CloseCOM();
  return true;
}
