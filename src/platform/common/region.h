// Regions of the 640 x 480 screen and its place in a window of any size.
//
// The screen is shown scaled by a whole number and centred; what the window
// has around it is black. A window smaller than the screen still shows it at
// scale 1 from its top-left corner.
#pragma once
#include "platform/display.h"

// A rectangle of screen pixels: left, top, width, height.
struct ScreenRect {
  int x, y, w, h;
};

// Where the screen lies in a window of w x h pixels: the scale and the window
// position of the screen's top-left pixel.
struct Placement {
  int scale, x, y;
};

constexpr Placement PlaceScreen(int w, int h) {
  int sx = w / kScreenWidth, sy = h / kScreenHeight;
  int s = sx < sy ? sx : sy;
  if (s < 1) return {1, 0, 0};
  return {s, (w - kScreenWidth * s) / 2, (h - kScreenHeight * s) / 2};
}

// The screen pixel under window pixel (wx, wy); false on the black border.
constexpr bool WindowToScreen(const Placement& p, int wx, int wy, int* sx, int* sy) {
  if (wx < p.x || wy < p.y) return false;
  int x = (wx - p.x) / p.scale, y = (wy - p.y) / p.scale;
  if (x >= kScreenWidth || y >= kScreenHeight) return false;
  *sx = x;
  *sy = y;
  return true;
}
