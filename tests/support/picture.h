// The picture read back from video memory for pixel-exact checks. VMEM keeps
// eight pixels in each 32-bit cell, a byte for each of the four colour planes
// (plane p in bits 8p..8p+7) with the leftmost pixel in each byte's top bit;
// the picture buffer starts at kPictureBase, kRowCells cells a row.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/graphics.h"

// The part of the buffer that the screens draw on and Refresh shows. The
// buffer has kPictureRows rows, so that drawing which runs on below row 239
// can be seen too.
constexpr int kPicW = 320, kPicH = 240;

// The colour of pixel `position` (0 the leftmost) of a planar cell.
inline uint8_t CellColour(uint32_t cell, int position) {
  int bit = 7 - position;
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c = static_cast<uint8_t>(c | (cell >> (8 * p + bit) & 1) << p);
  return c;
}

// Eight pixels of one colour as a planar cell: what cmask holds, worked out
// here so that a check does not take it from the code it checks.
inline uint32_t SolidCell(int colour) {
  uint32_t v = 0;
  for (int p = 0; p < 4; ++p)
    if (colour >> p & 1) v |= 0xFFu << (8 * p);
  return v;
}

// Pixel (x, y) of the picture buffer: x 0..639, y 0..kPictureRows - 1.
inline uint8_t PicturePixel(int x, int y) {
  return CellColour(VMEM[kPictureBase + y * kRowCells + x / 8], x % 8);
}

// A rectangle of pixels, both corners included.
struct Rect {
  int x0, y0, x1, y1;
};

// A copy of the left 320 columns of the picture buffer, so that what a
// screen drew can still be compared once the picture has been drawn over.
// Kept as cells: taking a copy is cheap, and two copies are equal exactly
// when every pixel is.
class Snapshot {
 public:
  // The first `rows` rows of the buffer as they are now.
  static Snapshot Take(int rows = kPicH) {
    Snapshot s;
    s.rows_ = std::clamp(rows, 0, static_cast<int>(kPictureRows));
    for (int y = 0; y < s.rows_; ++y) {
      const uint32_t* row = VMEM + kPictureBase + y * kRowCells;
      s.cells_.insert(s.cells_.end(), row, row + kCells);
    }
    return s;
  }
  // Pixel (x, y): x 0..319, y 0..rows() - 1 (a row outside the copy throws).
  uint8_t at(int x, int y) const {
    return CellColour(cells_.at(static_cast<size_t>(y) * kCells + x / 8), x % 8);
  }
  int rows() const { return rows_; }
  bool operator==(const Snapshot&) const = default;

 private:
  static constexpr int kCells = kPicW / 8;
  int rows_ = 0;
  std::vector<uint32_t> cells_;
};

// The first pixel inside `r` where `got` differs from `want`, as
// "(x, y): colour c, expected d"; empty when they agree.
inline std::string FirstDiff(const Snapshot& got, const Snapshot& want, Rect r) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (got.at(x, y) != want.at(x, y)) {
        // Formatted in one go: a chain of string + trips GCC 12's -Wrestrict
        // at -O3, a false positive.
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): colour %d, expected %d", x, y,
                      static_cast<int>(got.at(x, y)), static_cast<int>(want.at(x, y)));
        return text;
      }
  return "";
}

// The same over the whole of two copies of one size.
inline std::string FirstDiff(const Snapshot& got, const Snapshot& want) {
  if (got.rows() != want.rows())
    return std::to_string(got.rows()) + " rows, expected " + std::to_string(want.rows());
  return FirstDiff(got, want, {0, 0, kPicW - 1, got.rows() - 1});
}
