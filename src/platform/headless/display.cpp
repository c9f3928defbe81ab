// Headless display: the mode, the palette and the last presented screen, kept
// in memory for tests to read.
#include "platform/display.h"

#include <cstring>

#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/headless/headless.h"
#include "platform/headless/queue.h"

namespace {
constexpr uint8_t kTextMode = 0x03;
uint8_t mode = kTextMode;
bool available = true, blanked;
uint8_t dac[256][3];
uint8_t frame_index[kScreenWidth * kScreenHeight];
uint32_t frame_rgb[kScreenWidth * kScreenHeight];
int presents;
DisplayObserver observer;
bool recolour = true;   // a mode switch: the next present converts all
bool frames = true;     // presents convert into the frame (not: counted only)
bool frame_cleared;     // false: the frame is owed a clear to black before it is read or drawn
uint32_t colour[16];    // of each colour index, as last presented
constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};

// The frame is 1.5 MB: a run that only counts presents never clears it.
void ClearFrameIfOwed() {
  if (frame_cleared) return;
  std::memset(frame_index, 0, sizeof frame_index);
  std::memset(frame_rgb, 0, sizeof frame_rgb);
  frame_cleared = true;
}
}  // namespace

void DisplaySetMode(uint8_t m) {
  if (m == kMode640x480x16 && !available) return;
  mode = m;
  blanked = false;
  recolour = true;
  if (m == kMode640x480x16) {
    VgaDefaultDac(dac);
    frame_cleared = false;
  }
}

uint8_t DisplayGetMode() { return mode; }
void DisplayBlank(bool b) { blanked = b; }
void DisplayReadDac(uint8_t e, uint8_t rgb[3]) { std::memcpy(rgb, dac[e], 3); }
void DisplayWriteDac(uint8_t e, const uint8_t rgb[3]) {
  for (int i = 0; i < 3; ++i) dac[e][i] = rgb[i] & 63;
}

void DisplayPresent(const uint32_t* cells, const ScreenRect* rects, int n) {
  if (mode != kMode640x480x16) return;
  if (!frames) {
    ++presents;
    return;
  }
  // New colours (the palette, blanking) show everywhere.
  uint32_t now[16];
  VgaColours(dac, blanked, now);
  if (rects == nullptr || recolour || std::memcmp(now, colour, sizeof now) != 0) {
    rects = &kWhole;
    n = 1;
    frame_cleared = true;   // every pixel is converted: nothing to clear first
  }
  std::memcpy(colour, now, sizeof colour);
  ClearFrameIfOwed();
  for (int i = 0; i < n; ++i) VgaConvertRect(cells, colour, rects[i], frame_index, frame_rgb);
  recolour = false;
  ++presents;
  if (observer) observer(frame_rgb, rects, n);
}

DisplayObserver DisplaySetObserver(DisplayObserver o) {
  DisplayObserver old = observer;
  observer = o;
  return old;
}

void HeadlessModeAvailable(bool a) { available = a; }
void HeadlessKeepFrames(bool keep) { frames = keep; }
bool HeadlessBlanked() { return blanked; }
const uint8_t* HeadlessDac() { return &dac[0][0]; }
const uint8_t* HeadlessFrameIndex() {
  ClearFrameIfOwed();
  return frame_index;
}
const uint32_t* HeadlessFrameRgb() {
  ClearFrameIfOwed();
  return frame_rgb;
}
int HeadlessPresentCount() { return presents; }

void HeadlessResetDisplay() {
  mode = kTextMode;
  available = true;
  blanked = false;
  VgaDefaultDac(dac);
  frame_cleared = false;
  presents = 0;
  observer = nullptr;
  recolour = true;
  frames = true;
}
