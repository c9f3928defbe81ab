// What changed on the screen: the rectangles PresentScreen hands the display,
// and a picture presented by those rectangles alone that stays exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
// GoogleTest finds this by its name and prints a rectangle in a failed comparison as {24,5 8x1}
// instead of as raw bytes.
static void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.w << "x" << r.h << "}";
}

namespace {
std::vector<ScreenRect> seen;   // the rectangles of the last present

// Copies the list so that a test can still compare it after PresentScreen has returned; the first
// argument is not needed.
void Observe(const uint32_t*, const ScreenRect* rects, int n) { seen.assign(rects, rects + n); }


class Dirty : public ::testing::Test {
 protected:
  // The first PresentScreen comes before the observer is set, so what starting the graphics left
  // to present never reaches `seen`. `seen` outlives a test, so it is emptied here too.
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
  // Cells count 80 to a row and cover 8 pixels each, so cell 5 * 80 + 3 is x 24, y 5. Columns 2
  // and 70 of one row give x 16 and a width of (70 - 2 + 1) * 8 = 552. Columns 10, 11 and 9 on
  // three rows only touch, yet become one rectangle from column 9, three cells (24 pixels) wide.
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
    // The XOR with a nonzero value makes each write a real change whatever the cell held, which
    // matters because the cases share one screen.
    for (uint16_t a : c.cells) Write_(a, VMEM[a] ^ v);
    PresentScreen();
    EXPECT_EQ(seen, c.rects);
  }
}

TEST_F(Dirty, ManyChangedAreasAreJoinedIntoTheLast) {
  // The rows lie 7 apart and alternate between columns 0 and 60, so no two areas touch and there
  // are twice as many as the list can hold.
  for (int row = 0; row < 2 * kMaxPresentRects; ++row) Write_(static_cast<uint16_t>(row * 7 * 80 + row % 2 * 60), 0xFF);
  PresentScreen();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kMaxPresentRects));
  const ScreenRect& last = seen.back();
  // The rectangles before the last keep one area each, so the last starts at area kMaxPresentRects
  // - 1 and must reach down to the final one. It takes in both column 0 and column 60, hence the
  // 61 cells of width.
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
  // Only the second cell may appear: row 3 was handed over by the present before and must not come
  // again.
  EXPECT_EQ(seen, (std::vector<ScreenRect>{{8, 400, 8, 1}}));
}

// The writes of whole rows against the same cells written one at a time:
// the same video memory, the same rectangles to present.
TEST_F(Dirty, RowWritesNoteWhatWritingEachCellNotes) {
  static uint32_t values[kVideoCells];
  // Rows of three kinds: already clear, clear but for one cell, anything.
  auto fill = [] {
    // The odd multiplier gives each address a different value. Rows 0, 3, 6... are then cleared,
    // rows 1, 4, 7... are cleared but for one cell, and the rest keep the pattern. All this goes
    // straight into VMEM, past the write functions, so the caller resets the dirty state after it.
    for (uint32_t a = 0; a < kVideoCells; ++a) VMEM[a] = a * 2654435761u;
    for (int r = 0; r < 480; r += 3) std::fill_n(VMEM + r * 80, 80, cmask[0]);
    for (int r = 1; r < 480; r += 3) std::fill_n(VMEM + r * 80, 80, cmask[0]), VMEM[r * 80 + r % 80] = 7;
    // What a row write brings is mostly what is there already.
    for (uint32_t i = 0; i < kVideoCells; ++i) values[i] = i % 13 == 5 ? ~VMEM[i] : VMEM[i];
  };
  auto cells = [](uint16_t a, uint16_t n) {
    return [=] {
      for (uint16_t i = 0; i < n; ++i) Write_(static_cast<uint16_t>(a + i), values[a + i]);
    };
  };
  auto row = [](uint16_t a, uint16_t n) { return [=] { WriteCells_(a, values + a, n); }; };
  // Refresh_ leaves the scratch cell alone.
  auto copy = [](uint16_t d, uint16_t s) {
    // Reads and writes strictly in turn, which shows when the areas overlap: from 80 to 81, cell
    // 81 takes the value of 80, then 82 takes that of 81, so one value runs along the row.
    // Refresh_ has to give the same result.
    return [=] {
      uint32_t latch = VMEM[kScratchCell];
      for (int r = 0; r < 240; ++r)
        for (int c = 0; c < 40; ++c)
          Write_(static_cast<uint16_t>(d + r * 80 + c), VMEM[static_cast<uint16_t>(s + r * 80 + c)]);
      VMEM[kScratchCell] = latch;
    };
  };
  struct Case {
    const char* what;
    std::function<void()> rows, one_by_one;
  } cases[] = {
      {"a screen row", row(37 * 80, 80), cells(37 * 80, 80)},
      {"part of a row", row(200 * 80 + 11, 30), cells(200 * 80 + 11, 30)},
      {"a row already holding the values", row(3 * 80, 80), cells(3 * 80, 80)},
      {"over two rows", row(100 * 80 + 70, 20), cells(100 * 80 + 70, 20)},
      {"over the end of the screen", row(kScreenCellCount - 5, 10), cells(kScreenCellCount - 5, 10)},
      {"off the screen", row(kPictureBase + 80, 40), cells(kPictureBase + 80, 40)},
      {"around the end of memory", row(65530, 6), cells(65530, 6)},
      {"the picture onto the screen", [] { Refresh_(kRefreshTarget, kPictureBase); },
       copy(kRefreshTarget, kPictureBase)},
      {"the screen onto itself, one cell on", [] { Refresh_(81, 80); }, copy(81, 80)},
      {"the screen cleared", [] { CLRSCR_(); },
       [] {
         uint32_t latch = VMEM[kScratchCell];
         for (uint16_t a = 0; a < kScreenCellCount; ++a) Write_(a, cmask[0]);
         VMEM[kScratchCell] = latch;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRect want[kMaxPresentRects], got[kMaxPresentRects];
    fill();
    DirtyClear();
    // The flag is kept apart from the list of rectangles, so both are reset before each of the two
    // runs.
    ScreenDirty = false;
    c.one_by_one();
    std::vector<uint32_t> memory(VMEM, VMEM + kVideoCells);
    bool dirty = ScreenDirty;
    // DirtyRects fills `want` and returns the count before the vector's constructor reads the
    // array.
    std::vector<ScreenRect> rects(want, want + DirtyRects(want, kMaxPresentRects));
    // The second run must start from the same memory as the first, or the comparison would show
    // the first run's leftovers.
    fill();
    DirtyClear();
    ScreenDirty = false;
    c.rows();
    ASSERT_TRUE(std::equal(memory.begin(), memory.end(), VMEM));
    EXPECT_EQ(ScreenDirty, dirty);
    EXPECT_EQ(std::vector<ScreenRect>(got, got + DirtyRects(got, kMaxPresentRects)), rects);
  }
  DirtyClear();
  ScreenDirty = false;
}

// Screens drawn one after another, each shown by its changed rectangles, and
// palette and blanking changes between: the frame is always the full
// conversion of video memory.
TEST_F(Dirty, APicturePresentedByRectanglesStaysExact) {
  // A fixed seed, so that a failing step comes back on the next run.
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
      // Reached when step % 6 is 5: step 5 blanks the display, step 11 unblanks it, step 17 blanks
      // it again. The steps between are therefore checked in both conditions.
      default: DisplayBlank(step % 12 == 5); Pixel(r(320), r(240), static_cast<uint8_t>(r(16)));
    }
    Refresh();
    Write_(static_cast<uint16_t>(479 * 80 + step), VMEM[479 * 80 + step] + 1);   // always something new
    PresentScreen();
    for (int e = 0; e < 256; ++e) DisplayReadDac(static_cast<uint8_t>(e), dac[e]);
    // Converts the whole screen anew, so a pixel that changed outside the presented rectangles
    // shows up as a difference from the headless frame.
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
  // Sixteen distinct colours, 0x800000 to 0x8F0F0F. None equals the 1 that fills `rgb`, as no
  // index equals the 99 in `index`, so an untouched pixel can be told from a converted one.
  for (int k = 0; k < 16; ++k) colour[k] = 0x10101u * static_cast<uint32_t>(k) + 0x800000;
  std::vector<uint8_t> index(kScreenWidth * kScreenHeight, 99);
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight, 1);
  const ScreenRect r = {48, 7, 80, 33};
  VgaConvertRect(cells.data(), colour, r, index.data(), rgb.data());
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      // For x 50, y 7 this is 4530; divided by 8 it gives cell 566, which is row 7, column 6, and
      // x % 8 picks pixel 2 in it.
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
  // The first rectangle reaches over the top left corner, the second over the bottom right, and
  // the third lies wholly beyond the right edge. The index output is left out here.
  for (ScreenRect r : {ScreenRect{-64, -5, 100, 10}, ScreenRect{600, 470, 400, 400}, ScreenRect{700, 0, 8, 8}})
    VgaConvertRect(cells.data(), colour, r, nullptr, rgb.data());
  EXPECT_EQ(rgb[0], 0xABCDEFu);
  EXPECT_EQ(rgb[4 * 640 + 39], 0xABCDEFu);
  EXPECT_EQ(rgb[5 * 640], 0u);
  EXPECT_EQ(rgb[479 * 640 + 639], 0xABCDEFu);
  EXPECT_EQ(rgb[479 * 640 + 599], 0u);
}
}  // namespace
