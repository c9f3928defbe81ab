// Time of the drawing work of one pass, against the 16.7 ms of a 60 Hz frame:
// composing a typical screen into the picture and showing it, and presenting
// the screen through the display backend.
#include <benchmark/benchmark.h>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/headless/headless.h"

namespace {

void OpenDisplay() {
  HeadlessReset();
  InitGraph();
  PresentScreen();
}

// What a screen draws apart from its texts: the background, a few windows
// with frames, separators, a bar graph and some lines of a pictogram.
void ComposeTypicalScreen(uint8_t phase) {
  ClrScr(14);
  FillWin(4, 4, 315, 30, 2);
  FillWin(8, 40, 150, 70, 15);
  FillWin(170, 40, 311, 70, 15);
  FillWin(8, 80, 311, 200, 0);
  FillWin(290, 80, 300, static_cast<uint8_t>(200 - phase % 100), 9);
  for (uint8_t y = 90; y < 200; y += 12) HLine(12, 280, y, 7);
  for (uint16_t x = 20; x < 280; x += 40) VLine(x, 84, 196, 5);
  DotHLine(8, 311, 75, 1, 0);
  DotVLine(160, 40, 70, 1, 1);
  for (int i = 0; i < 8; ++i) Line(30, 120, static_cast<uint16_t>(60 + i * 20), static_cast<uint8_t>(100 + i * 10), 13);
  HLine(0, 319, 239, 1);
  Refresh();
}

void BM_ComposeAndRefresh(benchmark::State& state) {
  OpenDisplay();
  uint8_t phase = 0;
  for (auto _ : state) {
    ComposeTypicalScreen(phase++);
    benchmark::DoNotOptimize(VMEM[kRefreshTarget]);
  }
  CloseGraph();
}
BENCHMARK(BM_ComposeAndRefresh)->Unit(benchmark::kMicrosecond);

void BM_Refresh(benchmark::State& state) {
  OpenDisplay();
  ClrScr(3);
  for (auto _ : state) {
    Refresh();
    benchmark::DoNotOptimize(VMEM[kRefreshTarget]);
  }
  CloseGraph();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond);

// One changed screen cell is enough to make PresentScreen convert and show
// the whole 640 x 480 screen.
void BM_PresentScreen(benchmark::State& state) {
  OpenDisplay();
  uint32_t v = 0;
  for (auto _ : state) {
    Write_(0, ++v);
    PresentScreen();
  }
  benchmark::DoNotOptimize(HeadlessPresentCount());
  CloseGraph();
}
BENCHMARK(BM_PresentScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
