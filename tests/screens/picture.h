// Whole pictures of the screens: what a drawing leaves on a light-grey
// picture, compared with FirstDiff (support/picture.h).
#pragma once
#include <string>

#include "graphics/graphapi.h"
#include "support/picture.h"

// The picture that `draw` leaves on a light-grey picture.
template <typename F>
Snapshot Drawn(F draw) {
  ClrScr(14);
  draw();
  return Snapshot::Take();
}

// A text in the fonts' second glyph set (each character 0x80 higher).
inline std::string Big(const char* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text + 0x80);
  return out;
}
