// The operator panel: what DispPnl writes and when, whatever it is passed, and
// what its pictures look like.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"
#include "platform/headless/headless.h"
#include "text_picture.h"

namespace {

// Untouch fills every cell of VMEM with this guard value before a call under test, so CheckWrites
// can take any cell that still holds it as not written.
constexpr uint32_t kUntouched = 0x5A5AA5A5;
// Screen positions of the switch picture and of the plate under it. The switch starts 488 - 448 =
// 40 pixels right of and 234 - 181 = 53 rows below the plate's corner; the pointer test relies on
// that offset to lay one over the other.
constexpr int kSwitchX = 488, kSwitchY = 234, kPlateX = 448, kPlateY = 181;

struct Args {
  int16_t fn1, fn2, fn3, fn4, sw;
};
void Call(const Args& a) { DispPnl(a.fn1, a.fn2, a.fn3, a.fn4, a.sw); }

// A picture DispPnl is expected to have written: a key (0..3) in a state, or
// the switch (key -1) at a position.
struct Drawn {
  int key, state;
};

uint32_t Cell(const Drawn& d, int r, int c) {
  return d.key >= 0 ? (*FKP[d.key][d.state])[r][c] : (*FSP[d.state])[r][c];
}

// Every cell but the scratch cell either holds the expected picture or was not
// touched. Returns the first difference.
std::string CheckWrites(const std::vector<Drawn>& drawn) {
  // For each cell below the scratch cell, which expected picture covers it; -1 means none. The
  // scratch cell and what lies above it are never compared.
  std::vector<int> owner(kScratchCell, -1);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& d = drawn[i];
    uint16_t base = d.key >= 0 ? kKeyBase[d.key] : kSwitchBase;
    int rows = d.key >= 0 ? kKeyRows : kSwitchRows, cells = d.key >= 0 ? kKeyCells : kSwitchCells;
    // The owner packs three numbers into one: picture index * 10000 + row * 100 + cell. Picture 2,
    // row 5, cell 3 gives 20503, which the check below takes apart again. This holds only while a
    // picture has at most 100 rows and 100 cells a row.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cells; ++c)
        owner[base + r * kRowCells + c] = static_cast<int>(i) * 10000 + r * 100 + c;
  }
  for (int a = 0; a < kScratchCell; ++a) {
    const int o = owner[a];
    const uint32_t want = o < 0 ? kUntouched : Cell(drawn[o / 10000], o / 100 % 100, o % 100);
    if (VMEM[a] != want)
      return "address " + std::to_string(a) + (o < 0 ? " was written" : " does not hold its picture");
  }
  // An empty string means no difference, so the tests compare the result with "" and a failure
  // prints the first bad address.
  return "";
}

class Panel : public ::testing::Test {
 protected:
  // With -1 in all five caches, the next DispPnl call draws everything. The table tests also call
  // this at the start of each case, so that no case inherits what an earlier one drew.
  void SetUp() override {
    Fn1F = Fn2F = Fn3F = Fn4F = FnSwF = -1;
    Untouch();
  }
  static void Untouch() {
    for (uint32_t& v : VMEM) v = kUntouched;
  }
};

TEST_F(Panel, FirstCallDrawsAllKeysAndTheSwitch) {
  const struct {
    Args args;
    std::vector<Drawn> drawn;
  } cases[] = {
      {{0, 0, 0, 0, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}}},
      {{1, 0, 1, 0, 4}, {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {-1, 4}}},
      // -1 is the cache's own "nothing drawn yet": still a pressed key.
      {{-1, 2, 0, 1, 2}, {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {-1, 2}}},
  };
  // The printed arguments tell the cases apart when one fails, since this table has no names.
  for (const auto& c : cases) {
    SetUp();
    Call(c.args);
    EXPECT_EQ(CheckWrites(c.drawn), "") << c.args.fn1 << c.args.fn2 << c.args.fn3 << c.args.fn4 << c.args.sw;
  }
}

// After `before`, a call with `after` rewrites exactly `drawn`.
TEST_F(Panel, RedrawsOnlyWhatChanged) {
  // An empty `before` makes `after` the first call. Two rules are spread over the cases: any
  // nonzero key argument means pressed, so 1 to 2 redraws nothing, and a position outside 0..4
  // draws no switch and does not count as drawn, so the last call of 3, 9, 3 writes nothing.
  const struct {
    const char* what;
    std::vector<Args> before;
    Args after;
    std::vector<Drawn> drawn;
  } cases[] = {
      {"same arguments", {{0, 1, 0, 0, 3}}, {0, 1, 0, 0, 3}, {}},
      {"F2 held", {{0, 0, 0, 0, 2}}, {0, 1, 0, 0, 2}, {{1, 1}}},
      {"F2 released", {{0, 0, 0, 0, 2}, {0, 1, 0, 0, 2}}, {0, 0, 0, 0, 2}, {{1, 0}}},
      {"F4 held", {{0, 0, 0, 0, 2}}, {0, 0, 0, 1, 2}, {{3, 1}}},
      {"switch 2 to 3", {{0, 0, 0, 0, 2}}, {0, 0, 0, 0, 3}, {{-1, 3}}},
      {"switch 4 to 0", {{0, 0, 0, 0, 4}}, {0, 0, 0, 0, 0}, {{-1, 0}}},
      {"everything", {{0, 0, 0, 0, 0}}, {1, 1, 1, 1, 4}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {-1, 4}}},
      {"held key state 1 to 2", {{1, 0, 0, 0, 0}}, {2, 0, 0, 0, 0}, {}},
      {"released key to -32768", {{0, 0, 0, 0, 0}}, {0, 0, -32768, 0, 0}, {{2, 1}}},
      {"position 5", {{0, 0, 0, 0, 3}}, {0, 0, 0, 0, 5}, {}},
      {"position -1", {{0, 0, 0, 0, 3}}, {0, 0, 0, 0, -1}, {}},
      {"position 32767 on the first call", {}, {0, 0, 0, 0, 32767}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"back from an ignored position", {{0, 0, 0, 0, 3}, {0, 0, 0, 0, 9}}, {0, 0, 0, 0, 3}, {}},
      {"on from an ignored position", {{0, 0, 0, 0, 3}, {0, 0, 0, 0, -7}}, {0, 0, 0, 0, 1}, {{-1, 1}}},
  };
  for (const auto& c : cases) {
    SetUp();
    for (const Args& a : c.before) Call(a);
    // Wipes the pictures of the earlier calls but leaves the caches alone. Without it their cells
    // would be reported as written by the last call.
    Untouch();
    Call(c.after);
    EXPECT_EQ(CheckWrites(c.drawn), "") << c.what;
  }
}

// A cell holds eight pixels side by side: x / 8 picks the cell and x % 8 the pixel in it, so x =
// 13 is pixel 5 of cell 1.
uint8_t KeyPixel(int key, int state, int x, int y) {
  return CellColour((*FKP[key][state])[y][x / 8], x % 8);
}
uint8_t SwitchPixel(int p, int x, int y) { return CellColour((*FSP[p])[y][x / 8], x % 8); }
uint8_t PlatePixel(int x, int y) { return CellColour(FnSw[y][x / 8], x % 8); }

TEST(PanelPictures, UseBlackDarkGreyLightGreyAndWhiteOnly) {
  auto allowed = [](uint8_t c) { return c == 0 || c == 1 || c == 14 || c == 15; };
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 2; ++s)
      for (int y = 0; y < kKeyRows; ++y)
        for (int x = 0; x < 8 * kKeyCells; ++x)
          ASSERT_TRUE(allowed(KeyPixel(k, s, x, y))) << "key " << k << " state " << s << " at " << x << ","
                                                      << y;
  for (int p = 0; p < 5; ++p)
    for (int y = 0; y < kSwitchRows; ++y)
      for (int x = 0; x < 8 * kSwitchCells; ++x)
        ASSERT_TRUE(allowed(SwitchPixel(p, x, y))) << "switch " << p << " at " << x << "," << y;
  for (int y = 0; y < kPlateRows; ++y)
    for (int x = 0; x < 8 * kPlateCells; ++x)
      ASSERT_TRUE(allowed(PlatePixel(x, y))) << "plate at " << x << "," << y;
}

// Black outline; released lit at the top left, pressed at the bottom right;
// the pressed label is the released one moved one pixel right.
TEST(PanelPictures, KeysStandOutReleasedAndSinkPressed) {
  constexpr int kW = 8 * kKeyCells, kH = kKeyRows;
  std::vector<std::string> labels;
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 2; ++s) {
      // Pressing swaps the two edge colours: released has 15 at the top and left and 1 at the
      // bottom and right, pressed the reverse. Each edge is probed once, at its middle.
      const uint8_t lit = s == 0 ? 15 : 1, shade = s == 0 ? 1 : 15;
      EXPECT_EQ(KeyPixel(k, s, 0, kH / 2), 0) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW - 1, kH / 2), 0) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW / 2, 0), 0) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW / 2, kH - 1), 0) << k << s;
      EXPECT_EQ(KeyPixel(k, s, 1, kH / 2), lit) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW / 2, 1), lit) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW - 2, kH / 2), shade) << k << s;
      EXPECT_EQ(KeyPixel(k, s, kW / 2, kH - 2), shade) << k << s;
    }
    std::string released, pressed;
    // A margin of 4 pixels keeps the outline and the lit and shaded edges out of the label. The
    // pressed key is read at x + 1, which undoes its shift and makes both strings equal; the
    // furthest column read is then kW - 4, still inside the edge.
    for (int y = 4; y < kH - 4; ++y)
      for (int x = 4; x < kW - 4; ++x) {
        released += KeyPixel(k, 0, x, y) == 0 ? '#' : '.';
        pressed += KeyPixel(k, 1, x + 1, y) == 0 ? '#' : '.';
        EXPECT_TRUE(KeyPixel(k, 0, x, y) == 0 || KeyPixel(k, 0, x, y) == 14) << "face of key " << k;
      }
    EXPECT_EQ(pressed, released) << "label of key " << k;
    EXPECT_NE(released.find('#'), std::string::npos) << "key " << k << " has no label";
    // Comparing with the labels of the earlier keys covers every pair once.
    for (const std::string& other : labels) EXPECT_NE(released, other) << "key " << k;
    labels.push_back(released);
  }
}

// The pointer is what a switch picture adds to the plate; it turns from the
// lower left through the top to the lower right, and the ends mirror.
TEST(PanelPictures, SwitchPointsFromLowerLeftOverTheTopToLowerRight) {
  constexpr int kW = 8 * kSwitchCells, kCentreX = kW / 2, kCentreY = 20;
  const int left = kSwitchX - kPlateX, top = kSwitchY - kPlateY;
  // A pixel belongs to the pointer if it differs from the plate pixel it covers.
  auto pointer = [&](int p, int x, int y) { return SwitchPixel(p, x, y) != PlatePixel(left + x, top + y); };
  const struct {
    int side;    // -1 left of the knob's centre, 0 on it, 1 right
    bool below;  // the pointer's mean below the centre
  } expect[5] = {{-1, true}, {-1, false}, {0, false}, {1, false}, {1, true}};
  for (int p = 0; p < 5; ++p) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < kSwitchRows; ++y)
      for (int x = 0; x < kW; ++x)
        if (pointer(p, x, y)) {
          EXPECT_EQ(SwitchPixel(p, x, y), 0) << "position " << p;
          // Adding 0.5 measures from pixel centres. Columns kCentreX - 1 and kCentreX then lie at
          // -0.5 and +0.5, so a symmetric pointer has a mean of exactly 0.
          sx += x + 0.5, sy += y + 0.5, ++n;
        }
    // Must stop the test here, because the means below divide by n.
    ASSERT_GT(n, 0) << "position " << p << " shows no pointer";
    // Rows count downwards, so a positive my means below the centre. Multiplying mx by the side
    // makes a lean to the expected side positive: -6 with side -1 gives 6, which passes the limit
    // of 4.
    const double mx = sx / n - kCentreX, my = sy / n - kCentreY;
    if (expect[p].side == 0)
      EXPECT_LT(std::abs(mx), 1.0) << "position " << p;
    else
      EXPECT_GT(mx * expect[p].side, 4.0) << "position " << p;
    EXPECT_EQ(my > 0, expect[p].below) << "position " << p << " at " << my;
  }
  // Mirroring maps column x to kW - 1 - x. Position 2 has no partner; its mean is held near the
  // centre line above.
  for (int y = 0; y < kSwitchRows; ++y)
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(pointer(0, x, y), pointer(4, kW - 1 - x, y)) << x << "," << y;
      EXPECT_EQ(pointer(1, x, y), pointer(3, kW - 1 - x, y)) << x << "," << y;
    }
}

// The whole panel as the operator sees it after start-up and the first pass.
TEST(PanelScreen, ShowsKeysAndSwitchAtTheirPlaces) {
  HeadlessReset();
  // Forces DispPnl to draw all keys and the switch. The plate is not among its writes, so it has
  // to come from InitGraph.
  Fn1F = Fn2F = Fn3F = Fn4F = FnSwF = -1;
  ASSERT_EQ(InitGraph(), 0);
  DispPnl(0, 1, 0, 0, 3);
  PresentScreen();
  const uint8_t* frame = HeadlessFrameIndex();
  // Tests the areas from front to back and returns at the first hit. The switch lies inside the
  // plate, so it must be asked first. Key k starts at row 126 + 60 * k, giving 126, 186, 246 and
  // 306, and only key 1 is pressed, as in the call above.
  auto expected = [](int x, int y) -> int {
    for (int k = 0; k < 4; ++k) {
      int kx = x - 368, ky = y - (126 + 60 * k);
      if (kx >= 0 && kx < 8 * kKeyCells && ky >= 0 && ky < kKeyRows) return KeyPixel(k, k == 1, kx, ky);
    }
    int sx = x - kSwitchX, sy = y - kSwitchY;
    if (sx >= 0 && sx < 8 * kSwitchCells && sy >= 0 && sy < kSwitchRows) return SwitchPixel(3, sx, sy);
    int px = x - kPlateX, py = y - kPlateY;
    if (px >= 0 && px < 8 * kPlateCells && py >= 0 && py < kPlateRows) return PlatePixel(px, py);
    // The four marks left of the keys, each 16 pixels wide and 20 rows high.
    for (int top : {140, 200, 260, 320})
      if (x >= 348 && x <= 363 && y >= top && y <= top + 19) return 1;
    return 14;
  };
  for (int y = 104; y < 376; ++y)
    for (int x = 344; x < 640; ++x) ASSERT_EQ(frame[y * 640 + x], expected(x, y)) << x << "," << y;
  CloseGraph();
}

}  // namespace
