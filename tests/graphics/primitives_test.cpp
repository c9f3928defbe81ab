// The drawing primitives, pixel by pixel: what each paints, what it leaves,
// the presentation of the picture and the 16-bit wrap of far-off drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "text_picture.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/headless/headless.h"

namespace {

// Clears whole rows of 80 cells, including the columns and rows that Refresh never shows, so that
// stray pixels there can be noticed.
void ClearPictureBuffer() {
  std::fill(VMEM + kPictureBase, VMEM + kPictureBase + kPictureRows * kRowCells, 0u);
}

// Returns a copy, which stays valid when the buffer is cleared for the next drawing.
std::vector<uint32_t> PictureBuffer() {
  return {VMEM + kPictureBase, VMEM + kPictureBase + kPictureRows * kRowCells};
}

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { ClearPictureBuffer(); }
};

// The region is w x h pixels from the top left corner. Each `expect` text begins with a line break
// because PictureRegion puts one in front of its first row.
struct ArtCase {
  const char* name;
  std::function<void()> draw;
  int w, h;
  const char* expect;
};

// The pixels of a sloping line add up to its longer distance plus one: (0,0)-(10,3) has runs 2 + 4
// + 3 + 2 = 11, and (0,0)-(13,4) has 2 + 3 + 4 + 3 + 2 = 14. A changed run length therefore has to
// be made up for in another run.
const ArtCase kArtCases[] = {
    {"single pixels: a one-pixel line, a one-pixel rectangle, a pixel",
     [] {
       HLine(5, 5, 0, 9);
       VLine(9, 1, 1, 10);
       FillWin(14, 2, 14, 2, 11);
       Pixel(17, 0, 12);
     },
     24, 3,
     R"(
.....9...........c......
.........a..............
..............b.........
)"},
    {"horizontal spans: two partial cells, reversed ends over three cells, one whole cell",
     [] {
       // Columns 6..9 take the last two pixels of cell 0 and the first two of cell 1; 3..20 begins
       // and ends part way with a full cell between; 8..15 is exactly cell 1.
       HLine(6, 9, 0, 15);
       HLine(20, 3, 1, 5);
       HLine(8, 15, 2, 7);
     },
     24, 3,
     R"(
......ffff..............
...555555555555555555...
........77777777........
)"},
    {"vertical line with its ends reversed",
     [] { VLine(1, 4, 1, 3); }, 4, 6,
     R"(
....
.3..
.3..
.3..
.3..
....
)"},
    {"rectangle across a cell boundary, corners reversed",
     [] { FillWin(9, 3, 2, 1, 4); }, 12, 5,
     R"(
............
..44444444..
..44444444..
..44444444..
............
)"},
    {"dotted vertical lines: mask set takes the even rows, mask 0 the odd rows",
     [] {
       // The parity belongs to the row number, not to the distance from the start: from row 3 to
       // 8, mask 1 gives rows 4, 6, 8 and mask 0 gives 3, 5, 7. The third call, with its ends
       // reversed, hits the same rows as the first.
       DotVLine(1, 3, 8, 6, 1);
       DotVLine(3, 3, 8, 6, 0);
       DotVLine(5, 8, 3, 6, 1);
     },
     8, 10,
     R"(
........
........
........
...6....
.6...6..
...6....
.6...6..
...6....
.6...6..
........
)"},
    {"dotted horizontal lines: mask 0 takes the even columns, mask set the odd ones",
     [] {
       // The mask works the other way round than for DotVLine: 0 selects the even columns 4, 6, 8
       // and 1 the odd columns 3, 5, 7. The reversed call starts at the even column 6, as 5 is
       // odd.
       DotHLine(3, 8, 0, 13, 0);
       DotHLine(3, 8, 1, 13, 1);
       DotHLine(20, 5, 2, 13, 0);
     },
     24, 3,
     R"(
....d.d.d...............
...d.d.d................
......d.d.d.d.d.d.d.d...
)"},
    {"run-slice line (0,0)-(10,3): runs of 2, 4, 3 and 2",
     [] { Line(0, 0, 10, 3, 15); }, 12, 4,
     R"(
ff..........
..ffff......
......fff...
.........ff.
)"},
    {"the same line given from its other end",
     [] { Line(10, 3, 0, 0, 15); }, 12, 4,
     R"(
ff..........
..ffff......
......fff...
.........ff.
)"},
    {"its mirror image, rising to the right",
     [] { Line(0, 3, 10, 0, 15); }, 12, 4,
     R"(
.........ff.
......fff...
..ffff......
ff..........
)"},
    {"steep line (0,0)-(3,10): runs of 2, 4, 3 and 2 rows",
     [] { Line(0, 0, 3, 10, 8); }, 5, 11,
     R"(
8....
8....
.8...
.8...
.8...
.8...
..8..
..8..
..8..
...8.
...8.
)"},
    {"a row where the error reaches exactly 0 keeps the base run: 2, 3, 4, 3, 2",
     [] { Line(0, 0, 13, 4, 15); }, 14, 5,
     R"(
ff............
..fff.........
.....ffff.....
.........fff..
............ff
)"},
    {"the same for a column: 2, 3, 4, 3, 2 rows",
     [] { Line(4, 13, 0, 0, 8); }, 5, 14,
     R"(
8....
8....
.8...
.8...
.8...
..8..
..8..
..8..
..8..
...8.
...8.
...8.
....8
....8
)"},
    {"diagonal, a horizontal, a vertical and a one-point line",
     [] {
       Line(3, 0, 0, 3, 2);
       Line(8, 1, 5, 1, 3);
       Line(10, 3, 10, 0, 4);
       Line(12, 2, 12, 2, 5);
     },
     14, 4,
     R"(
...2......4...
..2..3333.4...
.2........4.5.
2.........4...
)"},
    {"drawing over keeps the other pixels of a cell in their colours",
     [] {
       // Column 4 is painted three times and must end as 3, while its neighbours in the same cell
       // keep 10 and 5.
       HLine(0, 15, 0, 5);
       HLine(2, 12, 0, 10);
       VLine(4, 0, 1, 3);
     },
     16, 2,
     R"(
55aa3aaaaaaaa555
....3...........
)"},
    {"only the low 4 bits of a colour count",
     [] {
       // 0x1F paints 15, 0xF3 paints 3, 0x8A paints 10 and 0x96 paints 6.
       Pixel(0, 0, 0x1F);
       HLine(1, 2, 0, 0xF3);
       FillWin(3, 0, 4, 0, 0x8A);
       Line(5, 0, 6, 1, 0x96);
     },
     8, 2,
     R"(
f33aa6..
......6.
)"},
};

TEST_F(Primitives, PaintExactlyTheListedPixels) {
  for (const ArtCase& c : kArtCases) {
    ClearPictureBuffer();
    c.draw();
    EXPECT_EQ(textpic::PictureRegion(0, 0, c.w, c.h), c.expect) << c.name;
    // Looks at all rows and all 640 columns of the buffer, not just the visible 320 x 240, and
    // counts the pixels outside the region that are no longer 0.
    int outside = 0;
    for (int y = 0; y < kPictureRows; ++y)
      for (int x = 0; x < 640; ++x) outside += (x >= c.w || y >= c.h) && PicturePixel(x, y) != 0;
    EXPECT_EQ(outside, 0) << c.name << ": pixels painted outside the region";
  }
}

// Ends in either order give the same pixels.
TEST_F(Primitives, EndsInEitherOrder) {
  struct Pair {
    const char* name;
    std::function<void()> a, b;
  };
  // In "FillWin mixed" only the x ends are reversed, so each axis has to be sorted by itself.
  const Pair pairs[] = {
      {"FillWin", [] { FillWin(9, 20, 2, 10, 7); }, [] { FillWin(2, 10, 9, 20, 7); }},
      {"FillWin mixed", [] { FillWin(300, 5, 17, 230, 7); }, [] { FillWin(17, 230, 300, 5, 7); }},
      {"Line", [] { Line(10, 3, 0, 0, 7); }, [] { Line(0, 0, 10, 3, 7); }},
      {"long flat Line", [] { Line(313, 7, 2, 60, 7); }, [] { Line(2, 60, 313, 7, 7); }},
      {"long steep Line", [] { Line(5, 238, 37, 1, 7); }, [] { Line(37, 1, 5, 238, 7); }},
      {"HLine", [] { HLine(319, 0, 239, 7); }, [] { HLine(0, 319, 239, 7); }},
      {"VLine", [] { VLine(319, 239, 0, 7); }, [] { VLine(319, 0, 239, 7); }},
      {"DotHLine", [] { DotHLine(301, 6, 9, 7, 1); }, [] { DotHLine(6, 301, 9, 7, 1); }},
      {"DotVLine", [] { DotVLine(33, 200, 3, 7, 0); }, [] { DotVLine(33, 3, 200, 7, 0); }},
  };
  // Whole buffers are compared, so a stray pixel anywhere in them counts as well as a missing one.
  for (const Pair& p : pairs) {
    ClearPictureBuffer();
    p.a();
    std::vector<uint32_t> first = PictureBuffer();
    ClearPictureBuffer();
    p.b();
    EXPECT_TRUE(first == PictureBuffer()) << p.name;
  }
}

// Any line: one pixel per step along its longer axis, each step moving the
// other coordinate by at most one, from one end to the other.
TEST_F(Primitives, LinesAreUnbrokenFromEndToEnd) {
  // Steep and flat lines, rising and falling, given from either end, some of them a step away from
  // a special case: (0,0)-(319,1) is almost horizontal and (11,17)-(29,34) almost diagonal, with
  // 18 columns to 17 rows.
  const int lines[][4] = {{0, 0, 319, 1},   {0, 239, 319, 0}, {0, 0, 1, 239},   {7, 3, 300, 100},
                          {319, 5, 0, 238}, {50, 50, 53, 239}, {3, 9, 10, 200},  {100, 20, 90, 230},
                          {0, 0, 2, 3},     {0, 0, 3, 2},      {0, 0, 319, 238}, {11, 17, 29, 17 + 17}};
  for (const auto& l : lines) {
    ClearPictureBuffer();
    Line(static_cast<uint16_t>(l[0]), static_cast<uint8_t>(l[1]), static_cast<uint16_t>(l[2]),
         static_cast<uint8_t>(l[3]), 9);
    int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
    // An exact diagonal would count as flat; either axis would do for it.
    bool flat = dx >= dy;
    int major_lo = flat ? std::min(l[0], l[2]) : std::min(l[1], l[3]);
    int major_hi = flat ? std::max(l[0], l[2]) : std::max(l[1], l[3]);
    int count = 0, prev = -1;
    // Counts over the whole visible picture. With one pixel found at every step below, the total
    // of the longer distance plus one leaves none over elsewhere.
    for (int x = 0; x < 320; ++x)
      for (int y = 0; y < 240; ++y) count += PicturePixel(x, y) == 9;
    EXPECT_EQ(count, std::max(dx, dy) + 1) << l[0] << "," << l[1] << "-" << l[2] << "," << l[3];
    EXPECT_EQ(PicturePixel(l[0], l[1]), 9);
    EXPECT_EQ(PicturePixel(l[2], l[3]), 9);
    for (int m = major_lo; m <= major_hi; ++m) {
      int hits = 0, minor = -1;
      // Searches the full width or height across the line at step m, so a second pixel far from
      // the line is found too.
      for (int n = 0; n < (flat ? 240 : 320); ++n)
        if ((flat ? PicturePixel(m, n) : PicturePixel(n, m)) == 9) {
          ++hits;
          minor = n;
        }
      ASSERT_EQ(hits, 1) << "at " << m << " of " << l[0] << "," << l[1] << "-" << l[2] << "," << l[3];
      // The first step has no predecessor; -1 marks that.
      if (prev >= 0) {
        EXPECT_LE(std::abs(minor - prev), 1);
      }
      prev = minor;
    }
  }
}

TEST_F(Primitives, ClrScrFillsOnlyTheVisiblePicture) {
  // A pattern rather than 0, so that a cell ClrScr should leave alone is recognisable. The two
  // pixels lie right of column 319 and below row 239, the limits of the visible picture.
  std::fill(VMEM + kPictureBase, VMEM + kPictureBase + kPictureRows * kRowCells, 0x12345678u);
  Pixel(500, 10, 9);
  Pixel(10, 250, 9);
  ClrScr(14);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(PicturePixel(x, y), 14) << x << "," << y;
  EXPECT_EQ(PicturePixel(500, 10), 9);
  EXPECT_EQ(PicturePixel(10, 250), 9);
  EXPECT_EQ(VMEM[kPictureBase + 40], 0x12345678u);                  // x 320..327 of row 0
  EXPECT_EQ(VMEM[kPictureBase + 240 * kRowCells], 0x12345678u);     // row 240
  // Only the low 4 bits count here too: 0x13 fills with 3.
  ClrScr(0x13);
  EXPECT_EQ(PicturePixel(319, 239), 3);
}

// The display is open for the tests that show the picture.
class Presented : public ::testing::Test {
 protected:
  // InitGraph failing ends the test before anything is drawn. The picture buffer is cleared last,
  // so each test starts from an empty picture.
  void SetUp() override {
    HeadlessReset();
    ASSERT_EQ(InitGraph(), 0);
    PresentScreen();
    ClrScr(0);
  }
  void TearDown() override { CloseGraph(); }
};

TEST_F(Presented, RefreshShowsThePictureAtScreen16And120) {
  // Neighbouring pixels differ by 7 across and 3 down, modulo 16, so a copy shifted by one column
  // or one row would not match. The two corners then get fixed colours for the spot checks.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) Pixel(static_cast<uint16_t>(x), static_cast<uint8_t>(y), (x * 7 + y * 3) % 16);
  Pixel(0, 0, 5);
  Pixel(319, 239, 9);
  // Taken before Refresh, so that the cells around the window can be compared with it afterwards.
  std::vector<uint32_t> before(VMEM, VMEM + kScreenCellCount);
  EXPECT_EQ(GetPixel(16, 120), 0);   // nothing shows before Refresh
  Refresh();
  EXPECT_EQ(GetPixel(16, 120), 5);
  // The last picture pixel (319, 239) lands at (319 + 16, 239 + 120).
  EXPECT_EQ(GetPixel(335, 359), 9);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(GetPixel(x + 16, y + 120), PicturePixel(x, y)) << x << "," << y;
  // Every screen cell outside the window is as it was.
  for (int a = 0; a < kScreenCellCount; ++a) {
    int row = a / kRowCells, cell = a % kRowCells;
    // The window covers columns 16..335, which are the whole cells 2..41 of rows 120..359.
    if (row >= 120 && row < 360 && cell >= 2 && cell < 42) continue;
    ASSERT_EQ(VMEM[a], before[a]) << "cell " << a;
  }
}

TEST_F(Presented, DrawingBeyondThePictureNeverShows) {
  Refresh();
  PresentScreen();
  // The screen as an up-to-date Refresh leaves it; the second Refresh must reproduce it cell for
  // cell.
  std::vector<uint32_t> screen(VMEM, VMEM + kScreenCellCount);
  // These calls paint the buffer outside 320 x 240 only: a pixel and a block to the right, a pixel
  // and a block below.
  Pixel(400, 10, 15);
  Pixel(10, 250, 15);
  FillWin(320, 0, 639, 255, 15);
  FillWin(0, 240, 319, 255, 15);
  Refresh();
  EXPECT_TRUE(screen == std::vector<uint32_t>(VMEM, VMEM + kScreenCellCount));
  // Column 336 is the first one after the window, and row 130 shows picture row 10. Picture pixel
  // (320, 10), painted 15 above, would appear here if Refresh copied one cell too many.
  EXPECT_EQ(GetPixel(336, 130), 0);   // the black margin right of the window
}

TEST_F(Presented, PresentsOnlyWhenTheScreenChanged) {
  Refresh();
  PresentScreen();
  // The counts below are relative to this one, because opening the display has already presented.
  int shown = HeadlessPresentCount();
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), shown) << "nothing changed";
  Pixel(3, 4, 12);
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), shown) << "the picture alone is not the screen";
  // Puts the old colour back before Refresh, which then copies cells equal to those on the screen.
  // Such a copy must not lead to a presentation.
  Pixel(3, 4, 0);
  Refresh();
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), shown) << "a Refresh that changes nothing";
  Pixel(3, 4, 12);
  Refresh();
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), shown + 1);
  EXPECT_EQ(HeadlessFrameIndex()[(120 + 4) * 640 + 16 + 3], 12);
  // A cell written straight onto the screen shows at the next presentation.
  Write_(470 * kRowCells + 79, cmask[13]);
  // Cell 79 is the last of its row and holds columns 632..639, so the check looks at the bottom
  // right part of the screen, outside the picture window.
  PresentScreen();
  EXPECT_EQ(HeadlessPresentCount(), shown + 2);
  EXPECT_EQ(HeadlessFrameIndex()[470 * 640 + 639], 13);
  EXPECT_FALSE(ScreenDirty);
}

// Far-off coordinates wrap within the 65536 cells: a pixel (x, y) lies in cell
// (40000 + y * 80 + x div 8) mod 65536 and nowhere else. Each drawing is checked
// against a model that sets the same pixels one by one; every other cell keeps
// its guard pattern.
using Model = std::vector<uint32_t>;

void ModelPixel(Model& m, uint32_t x, uint32_t y, unsigned c) {
  // The cast to 16 bits is the wrap. Pixel (65535, 65535) gives 40000 + 5242800 + 8191 = 5290991,
  // which is cell 48111.
  uint16_t a = static_cast<uint16_t>(kPictureBase + y * kRowCells + (x >> 3));
  // A pixel owns one bit in each of the four bytes of its cell, the leftmost pixel the highest
  // bit. For x = 3 that is 0x10 in every byte, 0x10101010; the other 28 bits must survive.
  uint32_t bits = (0x80u >> (x & 7)) * 0x01010101u;
  m[a] = (m[a] & ~bits) | (cmask[c & 15] & bits);
}

// Paints from x0 to x1 inclusive, so x0 must not be the larger. With a step of 2 the parity of x0
// decides which columns are set. The counter has 32 bits because a 16-bit one could never pass an
// x1 of 65535.
void ModelRun(Model& m, uint32_t x0, uint32_t x1, uint32_t y, unsigned c, uint32_t step = 1) {
  for (uint32_t x = x0; x <= x1; x += step) ModelPixel(m, x, y, c);
}

// A screen row read two pixels a byte, from any even x: whole cells, cells
// begun or ended part way, against the pixels read one at a time.
TEST(PixelPairs, HoldWhatEachPixelHolds) {
  // The multiplier is odd, so every cell gets a different value and reading from a wrong cell
  // shows up.
  for (uint32_t a = 0; a < kScreenCellCount; ++a) VMEM[a] = a * 2654435761u;
  const struct {
    // First column and number of pixels. {6, 4} crosses a cell boundary, {14, 18} ends a cell and
    // then takes two whole ones, {630, 10} reaches the right edge, and {4, 0} must write nothing
    // at all.
    uint16_t x, n;
  } cases[] = {{0, 640}, {12, 328}, {2, 2}, {6, 4}, {8, 8}, {14, 18}, {630, 10}, {4, 0}};
  constexpr uint16_t y = 201;
  constexpr uint8_t kGuard = 0xA5;
  for (const auto& c : cases) {
    uint8_t out[640 / 2 + 1];
    // Lies directly behind the last byte that may be written; for n = 640 that is the extra byte
    // at index 320, for n = 0 the very first byte.
    out[c.n / 2] = kGuard;
    GetPixelPairs_(c.x, y, c.n, out);
    for (uint16_t i = 0; i < c.n; i = static_cast<uint16_t>(i + 2)) {
      auto left = static_cast<uint16_t>(c.x + i);
      // The left pixel is in the high four bits: colours 5 and 9 give 0x59.
      ASSERT_EQ(out[i / 2], GetPixel_(left, y) << 4 | GetPixel_(static_cast<uint16_t>(left + 1), y))
          << "x " << c.x << ", n " << c.n << ": pixel " << left;
    }
    EXPECT_EQ(out[c.n / 2], kGuard) << "x " << c.x << ", n " << c.n << ": written beyond";
  }
}

TEST(FarOff, DrawingWrapsWithinVideoMemory) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<void(Model&)> model;
  };
  // The models always run from the lower to the higher coordinate, while several of the drawings
  // get their ends reversed. The first horizontal line starts near cell 40000 + 24000 + 8191 =
  // 72191, which wraps to 6655, a cell of the screen.
  const Case cases[] = {
      {"pixel at the far corner", [] { PutPixel_(65535, 65535, 0xFFFF); },
       [](Model& m) { ModelPixel(m, 65535, 65535, 15); }},
      {"line into the screen cells", [] { HLine_(65535, 65530, 300, 0xFFF3); },
       [](Model& m) { ModelRun(m, 65530, 65535, 300, 3); }},
      {"line of 65536 pixels around the end", [] { HLine_(0, 65535, 300, 5); },
       [](Model& m) { ModelRun(m, 0, 65535, 300, 5); }},
      {"column over every row", [] { VLine_(639, 65535, 0, 9); },
       [](Model& m) {
         // Rows are 80 cells apart, so the wrapped addresses repeat after 4096 rows: the column
         // goes over the same 4096 cells 16 times.
         for (uint32_t y = 0; y <= 65535; ++y) ModelPixel(m, 639, y, 9);
       }},
      {"dotted column", [] { DVLine_(17, 65535, 0, 1, 10); },
       [](Model& m) {
         for (uint32_t y = 0; y <= 65535; y += 2) ModelPixel(m, 17, y, 10);
       }},
      {"dotted row", [] { DHLine_(65535, 60001, 819, 1, 11); },
       [](Model& m) { ModelRun(m, 60001, 65535, 819, 11, 2); }},
      {"rectangle at the far corner", [] { FillWin_(65535, 65535, 65000, 65500, 12); },
       [](Model& m) {
         for (uint32_t y = 65500; y <= 65535; ++y) ModelRun(m, 65000, 65535, y, 12);
       }},
      {"diagonal over everything", [] { Line_(65535, 65535, 0, 0, 13); },
       [](Model& m) {
         for (uint32_t i = 0; i <= 65535; ++i) ModelPixel(m, i, i, 13);
       }},
      {"flat line far right: runs of 1384, 2768 and 1384", [] { Line_(60000, 10, 65535, 12, 6); },
       [](Model& m) {
         // The three runs add up to 5536, the number of columns from 60000 to 65535.
         ModelRun(m, 60000, 61383, 10, 6);
         ModelRun(m, 61384, 64151, 11, 6);
         ModelRun(m, 64152, 65535, 12, 6);
       }},
      {"steep line far down: runs of 134, 268 and 134", [] { Line_(7, 65535, 5, 65000, 6); },
       [](Model& m) {
         // The runs add up to 536, the number of rows from 65000 to 65535. The call gives the
         // lower end first, the model starts at the upper one.
         for (uint32_t y = 65000; y <= 65133; ++y) ModelPixel(m, 5, y, 6);
         for (uint32_t y = 65134; y <= 65401; ++y) ModelPixel(m, 6, y, 6);
         for (uint32_t y = 65402; y <= 65535; ++y) ModelPixel(m, 7, y, 6);
       }},
      {"copy around the end of memory", [] { Refresh_(65500, 65000); },
       [](Model& m) {
         // Source and target overlap: the target lies 500 cells on, that is 6 rows and 20 cells,
         // so cells written for row r are read again as the source of row r + 6. The expected
         // result therefore depends on copying the rows in ascending order.
         for (int r = 0; r < 240; ++r)
           for (int c = 0; c < 40; ++c)
             m[static_cast<uint16_t>(65500 + r * 80 + c)] = m[static_cast<uint16_t>(65000 + r * 80 + c)];
       }},
  };
  for (const Case& c : cases) {
    for (uint32_t a = 0; a < kVideoCells; ++a) VMEM[a] = a * 2654435761u;   // guard pattern
    // The model starts from the same cells as the drawing, so it must be copied after the guard
    // pattern is written and before draw() changes it.
    Model m(VMEM, VMEM + kVideoCells);
    c.draw();
    c.model(m);
    // Compares all of video memory, so a write to a wrong address fails wherever it lands.
    for (uint32_t a = 0; a < kVideoCells; ++a) ASSERT_EQ(VMEM[a], m[a]) << c.name << ": cell " << a;
  }
}

}  // namespace
