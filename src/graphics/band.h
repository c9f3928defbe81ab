// Where on the 640 x 480 screen anything is ever drawn: the band of the panel
// background, with the picture window, the four keys and the switch plate
// inside it. Every screen, message, the diagnostic line and the panel's
// pictures land in the picture window or on the panel; the rest of the screen
// is cleared at the mode switch and never written again.
#pragma once
#include "graphics/graphics.h"
#include "graphics/panel.h"
#include "platform/common/region.h"

namespace band {
constexpr int kCellPixels = 8;
constexpr int kPictureWidth = 320, kPictureHeight = 240;   // the window Refresh fills

constexpr ScreenRect At(uint16_t base, int cells, int rows) {
  return {kCellPixels * (base % kRowCells), base / kRowCells, kCellPixels * cells, rows};
}

constexpr ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  const int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  const int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace band

// The panel background's rows, across the whole width.
constexpr int kPanelFirstRow = 104, kPanelLastRow = 375;
constexpr ScreenRect kPanelBackground = {0, kPanelFirstRow, kScreenWidth,
                                         kPanelLastRow - kPanelFirstRow + 1};

namespace band {
constexpr ScreenRect Drawn() {
  ScreenRect r = Union(kPanelBackground, At(kRefreshTarget, kPictureWidth / kCellPixels, kPictureHeight));
  for (uint16_t key : kKeyBase) r = Union(r, At(key, kKeyCells, kKeyRows));
  return Union(r, At(kPlateBase, kPlateCells, kPlateRows));
}
}  // namespace band

// The smallest rectangle holding all of it: what the panel view shows.
constexpr ScreenRect kDrawnBand = band::Drawn();
static_assert(kDrawnBand.x == 0 && kDrawnBand.y == 104 && kDrawnBand.w == 640 && kDrawnBand.h == 272);
