// The whole picture buffer for the elements: cleared to one colour, drawn,
// copied (support/picture.h), and the ink of one colour inside a rectangle,
// so that an element can be compared with the primitives it should have drawn.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "support/picture.h"

// All 279 rows of the picture buffer, so that drawing that wraps below row
// 239 can be seen too.
constexpr int kBufW = kPicW, kBufH = kPictureRows;

// Fills the left 320 columns of every buffer row with one colour.
inline void ClearBuffer(uint8_t color) {
  for (int y = 0; y < kBufH; ++y)
    for (int c = 0; c < kBufW / 8; ++c) VMEM[kPictureBase + y * kRowCells + c] = cmask[color];
}

// What `draw` leaves on a buffer cleared to `background`.
template <typename F>
Snapshot Drawn(F draw, uint8_t background = 14) {
  ClearBuffer(background);
  draw();
  return Snapshot::Take(kBufH);
}

using Ink = std::vector<std::pair<int, int>>;

// The pixels of colour `c` inside `r`, row by row.
inline Ink InkOf(const Snapshot& s, uint8_t c, Rect r) {
  Ink ink;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (s.at(x, y) == c) ink.emplace_back(x, y);
  return ink;
}
