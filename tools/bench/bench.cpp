// Time of the drawing work of one pass, against the 16.7 ms of a 60 Hz frame:
// composing a typical screen into the picture and showing it, and presenting
// what changed through the (headless) display backend.
#include <benchmark/benchmark.h>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/display.h"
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

// Converting what changed for the display backend: one row of text (16 rows
// of 3 cells, a value's new digits) or every cell of the screen.
void BM_PresentScreen(benchmark::State& state) {
  OpenDisplay();
  bool whole = state.range(0) != 0;
  uint32_t v = 0;
  for (auto _ : state) {
    ++v;
    if (whole) {
      for (uint16_t a = 0; a < kScreenCellCount; ++a) Write_(a, v * 0x9E3779B9u + a);
    } else {
      for (int y = 200; y < 216; ++y)
        for (int c = 30; c < 33; ++c) Write_(static_cast<uint16_t>(y * kRowCells + c), v * 0x9E3779B9u + y);
    }
    PresentScreen();
  }
  benchmark::DoNotOptimize(HeadlessPresentCount());
  state.SetLabel(whole ? "whole screen" : "one row of text");
  CloseGraph();
}
BENCHMARK(BM_PresentScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The baseline: the conversion bit by bit of every pixel of the screen, as the
// screen was converted before, against the table-driven conversion.
void ConvertBitByBit(const uint32_t* cells, const uint32_t colour[16], uint32_t* rgb) {
  for (int a = 0; a < kScreenCells; ++a) {
    uint32_t v = cells[a];
    for (int k = 0; k < 8; ++k) {
      int bit = 7 - k;
      int c = (v >> bit & 1) | (v >> (8 + bit) & 1) << 1 | (v >> (16 + bit) & 1) << 2 |
              (v >> (24 + bit) & 1) << 3;
      rgb[a * 8 + k] = colour[c];
    }
  }
}

uint32_t converted[kScreenWidth * kScreenHeight];

void BM_ConvertScreen(benchmark::State& state) {
  uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = 0x111111u * static_cast<uint32_t>(k);
  for (uint32_t a = 0; a < kScreenCellCount; ++a) VMEM[a] = a * 0x9E3779B9u;
  bool table = state.range(0) != 0;
  for (auto _ : state) {
    if (table) {
      VgaConvertRect(VMEM, colour, {0, 0, kScreenWidth, kScreenHeight}, nullptr, converted);
    } else {
      ConvertBitByBit(VMEM, colour, converted);
    }
    benchmark::DoNotOptimize(converted[0]);
  }
  state.SetLabel(table ? "a table per plane byte" : "bit by bit (before)");
}
BENCHMARK(BM_ConvertScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
