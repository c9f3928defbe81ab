// What the views (remote, web) share of the shown picture: the part of a
// changed rectangle that lies on the screen, and copying a rectangle between
// two whole 640 x 480 pictures of 0xRRGGBB pixels.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/common/region.h"
#include "platform/display.h"

// The part of r on the screen; wide arithmetic, so no size overflows.
inline ScreenRect ClipToScreen(const ScreenRect& r) {
  long long x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  long long x1 = static_cast<long long>(r.x) + r.w, y1 = static_cast<long long>(r.y) + r.h;
  if (x1 > kScreenWidth) x1 = kScreenWidth;
  if (y1 > kScreenHeight) y1 = kScreenHeight;
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
          static_cast<int>(y1 - y0)};
}

// Rectangle r (on the screen) of picture `from` into picture `to`.
inline void CopyScreenRect(uint32_t* to, const uint32_t* from, const ScreenRect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    size_t at = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(r.x);
    std::memcpy(to + at, from + at, static_cast<size_t>(r.w) * sizeof *to);
  }
}
