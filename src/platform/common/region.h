// Regions of the 640 x 480 screen and their place in a window of any size.
//
// The window shows a part of the screen (the whole of it, or the band where
// anything is drawn), centred, with black around it, scaled either by the
// largest whole number or by the largest factor that fits. Every screen pixel
// becomes a block of whole window pixels: along each axis source pixel k of n
// covers window pixels k * d / n up to (k + 1) * d / n of d (nearest
// neighbour, the remainder spread evenly, so blocks differ by one pixel at
// most). A window smaller than the part still shows it at scale 1 from its
// top-left corner.
#pragma once
#include "platform/display.h"

// A rectangle of screen pixels: left, top, width, height.
struct ScreenRect {
  int x, y, w, h;
};

constexpr ScreenRect kWholeScreen = {0, 0, kScreenWidth, kScreenHeight};

// What the window shows and how it is scaled.
struct ViewSetting {
  ScreenRect source;   // the part of the screen shown
  bool fit;            // false: the largest whole scale; true: the largest that fits
};
constexpr ViewSetting kDefaultView = {kWholeScreen, false};

// Where the shown part lies in a window: the source rectangle and the window
// rectangle it fills (x, y its top-left window pixel, w x h its size).
struct Placement {
  ScreenRect source;
  int x, y, w, h;
};

// The window pixel where source pixel k (0..n, n the far edge) of a part n
// pixels long begins, the part filling d window pixels.
constexpr int BlockEdge(int k, int n, int d) {
  return static_cast<int>(static_cast<long long>(k) * d / n);
}

// The source pixel (0..n-1) that covers window pixel i (0..d-1) of the part.
constexpr int BlockAt(int i, int n, int d) {
  return static_cast<int>((static_cast<long long>(i + 1) * n - 1) / d);
}

constexpr Placement PlaceView(int w, int h, const ViewSetting& v) {
  const int n_w = v.source.w, n_h = v.source.h;
  Placement p = {v.source, 0, 0, n_w, n_h};
  if (w < n_w || h < n_h) return p;
  if (v.fit) {
    // The side that meets the window's first decides; the other is rounded down.
    const bool by_width = static_cast<long long>(w) * n_h <= static_cast<long long>(h) * n_w;
    p.w = by_width ? w : static_cast<int>(static_cast<long long>(h) * n_w / n_h);
    p.h = by_width ? static_cast<int>(static_cast<long long>(w) * n_h / n_w) : h;
  } else {
    const int sx = w / n_w, sy = h / n_h, s = sx < sy ? sx : sy;
    p.w = s * n_w;
    p.h = s * n_h;
  }
  p.x = (w - p.w) / 2;
  p.y = (h - p.h) / 2;
  return p;
}

// The whole screen at the largest whole scale: the window as it always was.
constexpr Placement PlaceScreen(int w, int h) { return PlaceView(w, h, kDefaultView); }

// The screen pixel under window pixel (wx, wy); false on the black border.
constexpr bool WindowToScreen(const Placement& p, int wx, int wy, int* sx, int* sy) {
  const int i = wx - p.x, j = wy - p.y;
  if (i < 0 || j < 0 || i >= p.w || j >= p.h) return false;
  *sx = p.source.x + BlockAt(i, p.source.w, p.w);
  *sy = p.source.y + BlockAt(j, p.source.h, p.h);
  return true;
}

// The window rectangle screen rectangle r covers (its part inside the shown
// source; w or h 0 when none of it is shown).
constexpr ScreenRect ScreenToWindow(const Placement& p, const ScreenRect& r) {
  const ScreenRect& s = p.source;
  int x0 = r.x > s.x ? r.x : s.x, y0 = r.y > s.y ? r.y : s.y;
  int x1 = r.x + r.w < s.x + s.w ? r.x + r.w : s.x + s.w;
  int y1 = r.y + r.h < s.y + s.h ? r.y + r.h : s.y + s.h;
  if (x1 <= x0 || y1 <= y0) return {p.x, p.y, 0, 0};
  const int left = BlockEdge(x0 - s.x, s.w, p.w), top = BlockEdge(y0 - s.y, s.h, p.h);
  return {p.x + left, p.y + top, BlockEdge(x1 - s.x, s.w, p.w) - left,
          BlockEdge(y1 - s.y, s.h, p.h) - top};
}
