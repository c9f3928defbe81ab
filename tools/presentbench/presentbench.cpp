// Time of getting a changed screen into the window: one changed row (a value's
// new digits) and the whole screen, at scales 1, 2 and 3, through the window
// surface (the program's path on X11) and through the renderer uploading and
// showing the whole texture on every change (how the screen was shown before).
// Runs on the X server of $DISPLAY; the screen must hold 1920 x 1440.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/region.h"
#include "platform/display.h"
#include "platform/linux/linux.h"
#include "platform/linux/present.h"
#include "platform/wait.h"

namespace {
uint32_t cells[kScreenCells];

enum Path { kSurface, kFullTexture };
enum Change { kRow, kWhole };

void Pump() {
  for (int i = 0; i < 20; ++i) {
    SDL_Delay(10);
    ServiceInterrupts();
  }
}

// The window at `scale`, on the path asked for; false when it cannot be had.
bool Open(Path path, int scale) {
  if (path == kFullTexture) {
    setenv("M74CLCD_RENDERER", "1", 1);
  } else {
    unsetenv("M74CLCD_RENDERER");
  }
  DisplaySetMode(0x03);
  DisplaySetMode(kMode640x480x16);
  if (DisplayGetMode() != kMode640x480x16) return false;
  SDL_SetWindowSize(PresentSdlWindow(), kScreenWidth * scale, kScreenHeight * scale);
  Pump();
  DisplayPresent(cells);
  Pump();
  return PresentPlacement().w == kScreenWidth * scale && PresentOnSurface() == (path == kSurface);
}

void BM_Present(benchmark::State& state) {
  auto path = static_cast<Path>(state.range(0));
  int scale = static_cast<int>(state.range(1));
  auto change = static_cast<Change>(state.range(2));
  if (!Open(path, scale)) {
    state.SkipWithError("no window at that scale on that path");
    return;
  }
  // A row of text: 16 screen rows of 3 cells; the whole screen: every cell.
  const ScreenRect digits = {240, 200, 24, 16};
  uint32_t v = 0;
  for (auto _ : state) {
    ++v;
    if (change == kRow) {
      for (int y = 200; y < 216; ++y)
        for (int c = 30; c < 33; ++c) cells[y * 80 + c] = v * 0x9E3779B9u + y;
    } else {
      for (uint32_t& c : cells) c = v * 0x9E3779B9u + (c >> 3);
    }
    // The old path converted and uploaded the whole screen on every change.
    bool whole = change == kWhole || path == kFullTexture;
    DisplayPresent(cells, whole ? nullptr : &digits, whole ? 0 : 1);
  }
  state.SetLabel(std::string(path == kSurface ? "window surface" : "full texture") + ", scale " +
                 std::to_string(scale) + (change == kRow ? ", one row of text" : ", whole screen"));
}
BENCHMARK(BM_Present)
    ->ArgsProduct({{kSurface, kFullTexture}, {1, 2, 3}, {kRow, kWhole}})
    ->ArgNames({"path", "scale", "change"})
    ->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "m74presentbench: needs an X server in DISPLAY (tools/present-cpu.sh starts one)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DisplaySetMode(0x03);
  benchmark::Shutdown();
  return 0;
}
