// The changed cells of each screen row, recorded by every store into a screen
// cell, and turned into at most kMaxPresentRects rectangles for the present.
#include "graphics/dirty.h"

#include "platform/common/region.h"

namespace {
constexpr uint8_t kClean = 255;
constexpr int kCellPixels = 8;

// A rectangle being gathered, in cells across and rows down.
struct Open {
  int first, last, top, bottom;   // inclusive
};

ScreenRect Pixels(const Open& o) {
  return {o.first * kCellPixels, o.top, (o.last - o.first + 1) * kCellPixels, o.bottom - o.top + 1};
}

bool Touches(const Open& o, const DirtySpan& s) { return s.first <= o.last + 1 && s.last + 1 >= o.first; }

void Join(Open& o, const DirtySpan& s, int row) {
  if (s.first < o.first) o.first = s.first;
  if (s.last > o.last) o.last = s.last;
  o.bottom = row;
}
}  // namespace

namespace {
constexpr std::array<DirtySpan, kDirtyRows> AllClean() {
  std::array<DirtySpan, kDirtyRows> rows{};
  for (DirtySpan& s : rows) s = {kClean, 0};
  return rows;
}
}  // namespace

// Video memory starts with nothing to show.
constinit std::array<DirtySpan, kDirtyRows> ScreenDirtyRows = AllClean();

void DirtyClear() {
  ScreenDirtyRows = AllClean();
}

// Rows whose spans touch the rectangle above grow it; the last one allowed
// takes in everything that is left.
int DirtyRects(ScreenRect* out, int max) {
  int n = 0;
  bool open = false;
  Open o{};
  for (int row = 0; row < kDirtyRows && max > 0; ++row) {
    const DirtySpan& s = ScreenDirtyRows[row];
    bool dirty = s.first <= s.last;
    if (open && dirty && (Touches(o, s) || n == max - 1)) {
      Join(o, s, row);
      continue;
    }
    if (open && (dirty || n < max - 1)) {
      out[n++] = Pixels(o);
      open = false;
    }
    if (dirty) {
      o = {s.first, s.last, row, row};
      open = true;
    }
  }
  if (open) out[n++] = Pixels(o);
  return n;
}
