/*
 * Turns planar screen cells into colour indices and 0xRRGGBB pixels, and supplies the default
 * palette. The bit-spreading table and that palette are built at compile time. VgaConvert resolves
 * the palette to sixteen colours once, then hands them to VgaConvertRect, which widens the
 * rectangle to whole cells and expands each cell by lookup. A caller that keeps its own resolved
 * colours can convert single rectangles directly.
 */
#include "platform/common/vga.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/common/region.h"
#include "platform/display.h"

namespace {
constexpr int kCellPixels = 8;
constexpr int kRowCells = kScreenWidth / kCellPixels;

// kSpread[b]: the eight bits of one plane byte as eight pixel bytes, the
// leftmost pixel (bit 7) first in memory. A cell's indices are then four
// lookups, each plane shifted to its bit of the index.
using Spread = std::array<std::array<uint64_t, 256>, 4>;
constexpr Spread MakeSpread() {
  Spread t{};
  for (int p = 0; p < 4; ++p)
    for (int b = 0; b < 256; ++b) {
      std::array<uint8_t, kCellPixels> px{};
      // For plane 2 and byte 0x80, the first pixel gets 4 and the other seven 0.
      for (int k = 0; k < kCellPixels; ++k) px[k] = static_cast<uint8_t>((b >> (7 - k) & 1) << p);
      t[p][b] = std::bit_cast<uint64_t>(px);
    }
  return t;
}
constexpr Spread kSpread = MakeSpread();

inline void CellIndices(uint32_t v, uint8_t out[kCellPixels]) {
  // Each plane sets a different bit of every pixel byte, so OR joins them without carries; bit 7
  // set in all four planes makes the first pixel 15.
  uint64_t i = kSpread[0][v & 0xFF] | kSpread[1][v >> 8 & 0xFF] | kSpread[2][v >> 16 & 0xFF] |
               kSpread[3][v >> 24];
  std::memcpy(out, &i, kCellPixels);
}

// The rectangle cut to whole cells inside the screen.
ScreenRect Clip(const ScreenRect& r) {
  // The left edge rounds down and the right edge up: x 5 with width 6 ends at 11 and gives cells 0
  // and 1.
  int x0 = r.x < 0 ? 0 : r.x / kCellPixels, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w, y1 = r.y + r.h;
  x1 = x1 > kScreenWidth ? kRowCells : (x1 + kCellPixels - 1) / kCellPixels;
  y1 = y1 > kScreenHeight ? kScreenHeight : y1;
  return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};   // x, w in cells
}
}  // namespace

namespace {
// Made once: a mode switch copies it.
struct Dac {
  uint8_t e[256][3];
};
constexpr Dac MakeDefaultDac() {
  Dac d{};
  for (int e = 0; e < 64; ++e) {
    // Entry 20 has bits 2 and 4 set, which gives red 42, green 21 and blue 0.
    d.e[e][0] = static_cast<uint8_t>((e & 4 ? 42 : 0) + (e & 32 ? 21 : 0));
    d.e[e][1] = static_cast<uint8_t>((e & 2 ? 42 : 0) + (e & 16 ? 21 : 0));
    d.e[e][2] = static_cast<uint8_t>((e & 1 ? 42 : 0) + (e & 8 ? 21 : 0));
  }
  return d;
}
constexpr Dac kDefaultDac = MakeDefaultDac();
}  // namespace

void VgaDefaultDac(uint8_t dac[256][3]) { std::memcpy(dac, kDefaultDac.e, sizeof kDefaultDac.e); }

void VgaColours(const uint8_t dac[256][3], bool blank, uint32_t colour[16]) {
  for (int k = 0; k < 16; ++k) {
    const uint8_t* e = dac[kAttributeEntry[k]];
    colour[k] = blank ? 0 : static_cast<uint32_t>(VgaLevel8(e[0])) << 16 |
                                static_cast<uint32_t>(VgaLevel8(e[1])) << 8 | VgaLevel8(e[2]);
  }
}

void VgaConvertRect(const uint32_t* cells, const uint32_t colour[16], const ScreenRect& rect,
                    uint8_t* index, uint32_t* rgb) {
  ScreenRect c = Clip(rect);
  uint8_t px[kCellPixels];
  for (int y = c.y; y < c.y + c.h; ++y) {
    for (int a = y * kRowCells + c.x, end = a + c.w; a < end; ++a) {
      CellIndices(cells[a], px);
      // A row is exactly 80 cells, so the running cell number times 8 is also the pixel's offset
      // in the whole picture.
      int at = a * kCellPixels;
      if (index) std::memcpy(index + at, px, kCellPixels);
      if (rgb)
        for (int k = 0; k < kCellPixels; ++k) rgb[at + k] = colour[px[k]];
    }
  }
}

void VgaConvert(const uint32_t* cells, const uint8_t dac[256][3], bool blank, uint8_t* index,
                uint32_t* rgb) {
  uint32_t colour[16];
  VgaColours(dac, blank, colour);
  VgaConvertRect(cells, colour, {0, 0, kScreenWidth, kScreenHeight}, index, rgb);
}
