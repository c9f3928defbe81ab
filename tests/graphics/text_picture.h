// Pictures as text for pixel-exact checks: one character per pixel, '.' for
// colour 0 and the hex digit of any other colour, one line per row.
#pragma once
#include <cstdint>
#include <string>

#include "support/picture.h"

namespace textpic {

// The w x h pixels of the picture buffer from (x0, y0).
inline std::string PictureRegion(int x0, int y0, int w, int h) {
  std::string out = "\n";
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t c = PicturePixel(x, y);
      out += c == 0 ? '.' : "0123456789abcdef"[c];
    }
    out += '\n';
  }
  return out;
}

}  // namespace textpic
