// Time of getting a changed screen into the window: one changed row (a value's
// new digits) and the whole screen, for each way of showing it (the whole
// screen or the drawn band, at the largest whole scale or scaled to fit) in
// windows of 1024 x 768, 1920 x 1080 and 1280 x 960 (twice the screen, to set
// beside earlier figures), through the window surface (the
// program's path on X11) and through the renderer (Wayland, KMS/DRM).
// Runs on the X server of $DISPLAY; the screen must hold 1920 x 1080.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/region.h"
#include "platform/display.h"
#include "platform/posix/linux.h"
#include "platform/sdl/present.h"
#include "platform/wait.h"

namespace {
uint32_t cells[kScreenCells];

enum Path { kSurface, kRenderer };
enum Change { kRow, kWhole };

struct Mode {
  const char *view, *scale;
};
constexpr Mode kModes[] = {{"screen", "integer"}, {"screen", "fit"}, {"panel", "integer"}, {"panel", "fit"}};
struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1024, 768}, {1920, 1080}, {1280, 960}};

constexpr int kAttempts = 10;

void Pump() {
  for (int i = 0; i < 20; ++i) {
    SDL_Delay(10);
    ServiceInterrupts();
  }
}

// The window of `size` showing `mode`, on the path asked for; false when it
// cannot be had.
bool Open(Path path, const Mode& mode, const Size& size) {
  setenv("M74CLCD_VIEW", mode.view, 1);
  setenv("M74CLCD_SCALE", mode.scale, 1);
  if (path == kRenderer) {
    setenv("M74CLCD_RENDERER", "1", 1);
  } else {
    unsetenv("M74CLCD_RENDERER");
  }
  DisplaySetMode(0x03);
  // On a busy machine the X connection is now and then refused: tried again.
  for (int attempt = 0; attempt < kAttempts && DisplayGetMode() != kMode640x480x16; ++attempt)
    DisplaySetMode(kMode640x480x16);
  if (DisplayGetMode() != kMode640x480x16) return false;
  SDL_SetWindowSize(PresentSdlWindow(), size.w, size.h);
  int w = 0, h = 0;
  for (int attempt = 0; attempt < kAttempts && (w != size.w || h != size.h); ++attempt) {
    Pump();
    PresentDrawableSize(&w, &h);
  }
  DisplayPresent(cells);
  Pump();
  return w == size.w && h == size.h && PresentOnSurface() == (path == kSurface);
}

std::string Label(Path path, const Mode& mode, const Size& size, Change change) {
  const Placement p = PresentPlacement();
  char scale[16];
  std::snprintf(scale, sizeof scale, "%.2f", static_cast<double>(p.w) / p.source.w);
  return std::string(mode.view) + " " + mode.scale + ", " + std::to_string(size.w) + " x " +
         std::to_string(size.h) + " (scale " + scale + "), " +
         (path == kSurface ? "window surface" : "renderer") +
         (change == kRow ? ", one row of text" : ", whole screen");
}

void BM_Present(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  const Mode& mode = kModes[state.range(1)];
  const Size& size = kSizes[state.range(2)];
  const auto change = static_cast<Change>(state.range(3));
  if (!Open(path, mode, size)) {
    state.SkipWithError("no window of that size on that path");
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
    DisplayPresent(cells, change == kWhole ? nullptr : &digits, change == kWhole ? 0 : 1);
  }
  state.SetLabel(Label(path, mode, size, change));
}
BENCHMARK(BM_Present)
    ->ArgsProduct({{kSurface, kRenderer}, {0, 1, 2, 3}, {0, 1, 2}, {kRow, kWhole}})
    ->ArgNames({"path", "mode", "size", "change"})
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
