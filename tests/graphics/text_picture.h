// Pictures as text for pixel-exact checks: one character per pixel, '.' for
// colour 0 and the hex digit of any other colour, one line per row.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/graphics.h"

namespace textpic {

inline uint8_t ColourOf(uint32_t planar, int position) {
  int bit = 7 - position;
  return static_cast<uint8_t>((planar >> bit & 1) | (planar >> (8 + bit) & 1) << 1 |
                              (planar >> (16 + bit) & 1) << 2 | (planar >> (24 + bit) & 1) << 3);
}

// A pixel of the picture buffer (x 0..639, y 0..278).
inline uint8_t Picture(int x, int y) { return ColourOf(VMEM[kPictureBase + y * kRowCells + x / 8], x % 8); }

// A pixel of the screen (x 0..639, y 0..479).
inline uint8_t Screen(int x, int y) { return ColourOf(VMEM[y * kRowCells + x / 8], x % 8); }

template <typename At>
std::string Region(int x0, int y0, int w, int h, At at) {
  std::string out = "\n";
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t c = at(x, y);
      out += c == 0 ? '.' : "0123456789abcdef"[c];
    }
    out += '\n';
  }
  return out;
}

inline std::string PictureRegion(int x0, int y0, int w, int h) { return Region(x0, y0, w, h, Picture); }

}  // namespace textpic
