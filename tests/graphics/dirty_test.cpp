// What changed on the screen: the rectangles PresentScreen hands the display,
// and a picture presented by those rectangles alone that stays exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/dirty.h"
#include "graphics/fonts.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "support/picture.h"

// Found by the library's comparisons through the rectangle's own namespace.
static bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
static void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.w << "x" << r.h << "}";
}

namespace {
std::vector<ScreenRect> seen;   // the rectangles of the last present

void Observe(const uint32_t*, const ScreenRect* rects, int n) { seen.assign(rects, rects + n); }


class Dirty : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ASSERT_EQ(InitGraph(), 0);
    PresentScreen();
    DisplaySetObserver(Observe);
    seen.clear();
  }
  void TearDown() override { CloseGraph(); }
};

// Cells written straight onto the screen, and the rectangles they make.
TEST_F(Dirty, ChangedCellsBecomeFewRectangles) {
  struct Case {
    const char* what;
    std::vector<uint16_t> cells;
    std::vector<ScreenRect> rects;
  } cases[] = {
      {"one cell", {5 * 80 + 3}, {{24, 5, 8, 1}}},
      {"two cells of a row: the span between", {9 * 80 + 2, 9 * 80 + 70}, {{16, 9, 552, 1}}},
      {"rows under each other, touching spans joined", {100 * 80 + 10, 101 * 80 + 11, 102 * 80 + 9},
       {{72, 100, 24, 3}}},
      {"far apart", {0, 479 * 80 + 79}, {{0, 0, 8, 1}, {632, 479, 8, 1}}},
      {"side by side, not touching", {200 * 80 + 0, 201 * 80 + 40}, {{0, 200, 8, 1}, {320, 201, 8, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t v = 0x01020304;
    for (uint16_t a : c.cells) Write_(a, VMEM[a] ^ v);
    PresentScreen();
    EXPECT_EQ(seen, c.rects);
  }
}

TEST_F(Dirty, ManyChangedAreasAreJoinedIntoTheLast) {
  for (int row = 0; row < 2 * kMaxPresentRects; ++row) Write_(static_cast<uint16_t>(row * 7 * 80 + row % 2 * 60), 0xFF);
  PresentScreen();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kMaxPresentRects));
  const ScreenRect& last = seen.back();
  EXPECT_EQ(last.y, (kMaxPresentRects - 1) * 7);
  EXPECT_EQ(last.y + last.h, (2 * kMaxPresentRects - 1) * 7 + 1);
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.w, 61 * 8);
}

TEST_F(Dirty, NothingChangedNothingPresentedAndTheListStartsAfresh) {
  Write_(80, VMEM[80]);   // the same value
  int before = HeadlessPresentCount();
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), before);
  Write_(3 * 80, 0xF0F0F0F0);
  PresentScreen();
  Write_(400 * 80 + 1, 0x0F0F0F0F);
  PresentScreen();
  EXPECT_EQ(seen, (std::vector<ScreenRect>{{8, 400, 8, 1}}));
}

// Screens drawn one after another, each shown by its changed rectangles, and
// palette and blanking changes between: the frame is always the full
// conversion of video memory.
TEST_F(Dirty, APicturePresentedByRectanglesStaysExact) {
  std::mt19937 random(14);
  std::vector<uint8_t> index(kScreenWidth * kScreenHeight);
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight);
  uint8_t dac[256][3];
  for (int step = 0; step < 60; ++step) {
    auto r = [&](int n) { return static_cast<uint16_t>(random() % n); };
    switch (step % 6) {
      case 0: FillWin(r(320), r(240), r(320), r(240), static_cast<uint8_t>(r(16))); break;
      case 1: Line(r(320), r(240), r(320), r(240), static_cast<uint8_t>(r(16))); break;
      case 2: Text_(r(300), r(230), "Z 123.456", FontSYSTEM, r(16), -1); break;
      case 3: Write_(r(kScreenCellCount), static_cast<uint32_t>(random())); break;
      case 4: {
        uint8_t level[3] = {static_cast<uint8_t>(r(64)), static_cast<uint8_t>(r(64)), 7};
        DisplayWriteDac(kAttributeEntry[r(16)], level);
        Pixel(r(320), r(240), static_cast<uint8_t>(r(16)));
        break;
      }
      default: DisplayBlank(step % 12 == 5); Pixel(r(320), r(240), static_cast<uint8_t>(r(16)));
    }
    Refresh();
    Write_(static_cast<uint16_t>(479 * 80 + step), VMEM[479 * 80 + step] + 1);   // always something new
    PresentScreen();
    for (int e = 0; e < 256; ++e) DisplayReadDac(static_cast<uint8_t>(e), dac[e]);
    VgaConvert(VMEM, dac, HeadlessBlanked(), index.data(), rgb.data());
    ASSERT_TRUE(std::equal(index.begin(), index.end(), HeadlessFrameIndex())) << "step " << step;
    ASSERT_TRUE(std::equal(rgb.begin(), rgb.end(), HeadlessFrameRgb())) << "step " << step;
  }
}

// The conversion against the pixel-by-pixel reading of the cells.
TEST(VgaConversion, EveryPixelOfARectangleAndNothingElse) {
  std::mt19937 random(7);
  std::vector<uint32_t> cells(kScreenCells);
  for (uint32_t& c : cells) c = static_cast<uint32_t>(random());
  uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = 0x10101u * static_cast<uint32_t>(k) + 0x800000;
  std::vector<uint8_t> index(kScreenWidth * kScreenHeight, 99);
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight, 1);
  const ScreenRect r = {48, 7, 80, 33};
  VgaConvertRect(cells.data(), colour, r, index.data(), rgb.data());
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      size_t at = static_cast<size_t>(y) * kScreenWidth + x;
      bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      int c = inside ? CellColour(cells[at / 8], x % 8) : 99;
      ASSERT_EQ(index[at], c) << x << "," << y;
      ASSERT_EQ(rgb[at], inside ? colour[c] : 1u) << x << "," << y;
    }
}

TEST(VgaConversion, RectanglesReachingOutsideAreCut) {
  std::vector<uint32_t> cells(kScreenCells, 0xFFFFFFFF);
  uint32_t colour[16] = {};
  colour[15] = 0xABCDEF;
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight, 0);
  for (ScreenRect r : {ScreenRect{-64, -5, 100, 10}, ScreenRect{600, 470, 400, 400}, ScreenRect{700, 0, 8, 8}})
    VgaConvertRect(cells.data(), colour, r, nullptr, rgb.data());
  EXPECT_EQ(rgb[0], 0xABCDEFu);
  EXPECT_EQ(rgb[4 * 640 + 39], 0xABCDEFu);
  EXPECT_EQ(rgb[5 * 640], 0u);
  EXPECT_EQ(rgb[479 * 640 + 639], 0xABCDEFu);
  EXPECT_EQ(rgb[479 * 640 + 599], 0u);
}
}  // namespace
