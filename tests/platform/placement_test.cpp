// Where the screen, or the band of it the panel view shows, lies in a window
// of the monitors shops have, at a whole scale and scaled to fit: the sizes,
// the blocks each screen pixel becomes, and that a press on any window pixel
// of a drawn key or the switch plate is that key or that half of the plate.
#include <gtest/gtest.h>

#include <string>

#include "graphics/band.h"
#include "platform/common/region.h"
#include "touch/touch.h"

namespace {
constexpr ViewSetting kScreenInteger = {kWholeScreen, false}, kScreenFit = {kWholeScreen, true};
constexpr ViewSetting kPanelInteger = {kDrawnBand, false}, kPanelFit = {kDrawnBand, true};
constexpr ViewSetting kSettings[] = {kScreenInteger, kScreenFit, kPanelInteger, kPanelFit};

struct Monitor {
  int w, h;
  int band_w[4], band_h[4];   // the drawn band's size in the window, by kSettings
};
// The band is 640 x 272: at a whole scale s it is 640 s x 272 s, fitted it is
// as wide as the window (none of these is too low for it).
constexpr Monitor kMonitors[] = {
    {640, 480, {640, 640, 640, 640}, {272, 272, 272, 272}},
    {800, 480, {640, 640, 640, 800}, {272, 272, 272, 340}},
    {1024, 768, {640, 1024, 640, 1024}, {272, 435, 272, 435}},
    {1280, 1024, {1280, 1280, 1280, 1280}, {544, 544, 544, 544}},
    {1366, 768, {640, 1024, 1280, 1366}, {272, 435, 544, 580}},
    {1920, 1080, {1280, 1440, 1920, 1920}, {544, 612, 816, 816}},
};

std::string Name(const Monitor& m, int setting) {
  return std::to_string(m.w) + "x" + std::to_string(m.h) + ", setting " + std::to_string(setting);
}

TEST(Placement, TheBandFillsWhatEachMonitorAllows) {
  for (const Monitor& m : kMonitors)
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(Name(m, k));
      const Placement p = PlaceView(m.w, m.h, kSettings[k]);
      const ScreenRect band = ScreenToWindow(p, kDrawnBand);
      EXPECT_EQ(band.w, m.band_w[k]);
      EXPECT_EQ(band.h, m.band_h[k]);
      EXPECT_GE(p.x, 0);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.x + p.w, m.w);
      EXPECT_LE(p.y + p.h, m.h);
      EXPECT_LE(m.w - p.w - 2 * p.x, 1) << "centred";
      EXPECT_LE(m.h - p.h - 2 * p.y, 1) << "centred";
    }
}

TEST(Placement, ASmallerWindowShowsItAtScaleOneFromTheCorner) {
  for (const ViewSetting& v : kSettings) {
    const Placement p = PlaceView(600, 200, v);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.w, v.source.w);
    EXPECT_EQ(p.h, v.source.h);
  }
}

// Along one axis: source pixel k covers window pixels BlockEdge(k) up to
// BlockEdge(k + 1), every window pixel belongs to exactly that pixel, and the
// blocks differ by one pixel at most, the longer ones spread evenly.
void ExpectEvenBlocks(int n, int d) {
  SCOPED_TRACE(std::to_string(n) + " pixels to " + std::to_string(d));
  const int small = d / n;
  int longer = 0;
  for (int k = 0; k < n; ++k) {
    const int from = BlockEdge(k, n, d), to = BlockEdge(k + 1, n, d);
    ASSERT_TRUE(to - from == small || to - from == small + 1) << "pixel " << k;
    longer += to - from - small;
    ASSERT_LE(longer - static_cast<long long>(k + 1) * (d % n) / n, 1) << "spread evenly, pixel " << k;
    for (int i = from; i < to; ++i) ASSERT_EQ(BlockAt(i, n, d), k) << "window pixel " << i;
  }
  EXPECT_EQ(BlockEdge(n, n, d), d);
}

TEST(Placement, EveryScreenPixelIsABlockOfWholeWindowPixels) {
  for (const Monitor& m : kMonitors)
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(Name(m, k));
      const Placement p = PlaceView(m.w, m.h, kSettings[k]);
      ExpectEvenBlocks(p.source.w, p.w);
      ExpectEvenBlocks(p.source.h, p.h);
    }
}

// The pictures a press answers on, as drawn: keys 48 x 49, the plate 160 x 136
// in two halves.
struct Area {
  ScreenRect r;
  TouchAction::Kind kind;
  uint8_t code;
};
constexpr Area kAreas[] = {
    {{368, 126, 48, 49}, TouchAction::kHold, 0x3B}, {{368, 186, 48, 49}, TouchAction::kHold, 0x3C},
    {{368, 246, 48, 49}, TouchAction::kHold, 0x3D}, {{368, 306, 48, 49}, TouchAction::kHold, 0x3E},
    {{448, 181, 80, 136}, TouchAction::kType, 75},  {{528, 181, 80, 136}, TouchAction::kType, 77},
};
constexpr TouchPointer kFinger = {1, 0};

// What a press at window pixel (x, y) does; kNothing on the border too.
TouchAction PressAt(const Placement& p, int x, int y) {
  int sx = 0, sy = 0;
  TouchForget();
  if (!WindowToScreen(p, x, y, &sx, &sy)) return {TouchAction::kNothing, 0};
  const TouchAction a = TouchPress(kFinger, sx, sy);
  TouchForget();
  return a;
}

TEST(Placement, EveryWindowPixelOfADrawnKeyIsThatKey) {
  for (const Monitor& m : kMonitors)
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(Name(m, k));
      const Placement p = PlaceView(m.w, m.h, kSettings[k]);
      for (const Area& a : kAreas) {
        const ScreenRect w = ScreenToWindow(p, a.r);
        SCOPED_TRACE("area at " + std::to_string(a.r.x) + "," + std::to_string(a.r.y));
        // Its window pixels and the ring of those around them.
        for (int y = w.y - 1; y <= w.y + w.h; ++y)
          for (int x = w.x - 1; x <= w.x + w.w; ++x) {
            const bool inside = x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h;
            const TouchAction got = PressAt(p, x, y);
            if (inside) {
              ASSERT_EQ(got.kind, a.kind) << "window pixel " << x << "," << y;
              ASSERT_EQ(got.code, a.code) << "window pixel " << x << "," << y;
            } else {
              ASSERT_FALSE(got.kind == a.kind && got.code == a.code) << "window pixel " << x << "," << y;
            }
          }
      }
    }
}
}  // namespace
