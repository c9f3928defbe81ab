// Reading the 320 x 240 picture out of video memory, and comparing pictures.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"

constexpr int kPicW = 320, kPicH = 240;

inline uint8_t PicturePixel(int x, int y) {
  uint32_t cell = VMEM[kPictureBase + y * kRowCells + x / 8];
  int bit = 7 - x % 8;
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((cell >> (8 * p + bit)) & 1) << p;
  return c;
}

using Picture = std::array<uint8_t, kPicW * kPicH>;

inline Picture Snap() {
  Picture pic;
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) pic[y * kPicW + x] = PicturePixel(x, y);
  return pic;
}

// Empty when equal, else where and how they first differ.
inline std::string Diff(const Picture& got, const Picture& want) {
  for (int i = 0; i < kPicW * kPicH; ++i) {
    if (got[i] != want[i]) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "first difference at (%d, %d): colour %d, expected %d", i % kPicW,
                    i / kPicW, got[i], want[i]);
      return msg;
    }
  }
  return "";
}

// The picture that `draw` leaves on a light-grey picture.
template <typename F>
Picture Drawn(F draw) {
  ClrScr(14);
  draw();
  return Snap();
}

// A text in the fonts' second glyph set (each character 0x80 higher).
inline std::string Big(const char* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text + 0x80);
  return out;
}
