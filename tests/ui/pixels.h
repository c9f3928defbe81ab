// Reading the picture buffer back: pixels, snapshots, and the ink of one
// colour inside a rectangle, so that an element can be compared with the
// primitives it should have drawn.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"

// All 279 rows of the picture buffer, so that drawing that wraps below row
// 239 can be seen too.
constexpr int kBufW = 320, kBufH = kPictureRows;

inline uint8_t Px(int x, int y) {
  uint32_t cell = VMEM[kPictureBase + y * kRowCells + x / 8];
  int bit = 7 - x % 8;
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((cell >> (8 * p + bit)) & 1) << p;
  return c;
}

// Fills the left 320 columns of every buffer row with one colour.
inline void ClearBuffer(uint8_t color) {
  for (int y = 0; y < kBufH; ++y)
    for (int c = 0; c < kBufW / 8; ++c) VMEM[kPictureBase + y * kRowCells + c] = cmask[color];
}

struct Snapshot {
  std::vector<uint8_t> px = std::vector<uint8_t>(kBufW * kBufH);
  uint8_t at(int x, int y) const { return px[y * kBufW + x]; }
};

inline Snapshot Snap() {
  Snapshot s;
  for (int y = 0; y < kBufH; ++y)
    for (int x = 0; x < kBufW; ++x) s.px[y * kBufW + x] = Px(x, y);
  return s;
}

// What `draw` leaves on a buffer cleared to `background`.
template <typename F>
Snapshot Drawn(F draw, uint8_t background = 14) {
  ClearBuffer(background);
  draw();
  return Snap();
}

struct Rect {
  int x0, y0, x1, y1;   // inclusive
};

using Ink = std::vector<std::pair<int, int>>;

// The pixels of colour `c` inside `r`, row by row.
inline Ink InkOf(const Snapshot& s, uint8_t c, Rect r) {
  Ink ink;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (s.at(x, y) == c) ink.emplace_back(x, y);
  return ink;
}

// The first pixel where two snapshots differ inside `r` (all of the buffer by
// default), as "(x, y) a/b"; empty when they agree.
inline std::string FirstDiff(const Snapshot& a, const Snapshot& b,
                             Rect r = {0, 0, kBufW - 1, kBufH - 1}) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (a.at(x, y) != b.at(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
               std::to_string(a.at(x, y)) + "/" + std::to_string(b.at(x, y));
  return "";
}
