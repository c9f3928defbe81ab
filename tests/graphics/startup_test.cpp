// Opening and closing the display: the panel background, the palette, the
// mode, the blanking and waits, and the two start-up failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "text_picture.h"
#include "graphics/gcemu.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"
#include "platform/common/vga.h"
#include "platform/display.h"
#include "platform/headless/headless.h"

namespace {

constexpr uint8_t kTextMode = 0x03;
const uint8_t kOddColour[3] = {1, 2, 3};

const uint8_t* Dac(int entry) { return HeadlessDac() + 3 * entry; }

bool SameRgb(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// The background as the operator sees it, painted rectangle over rectangle.
int ExpectedScreen(int x, int y) {
  auto in = [&](int x0, int x1, int y0, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
  if (in(448, 607, 181, 316)) {   // the switch plate
    int r = y - 181, c = (x - 448) / 8;
    return CellColour(FnSw[r][c], (x - 448) % 8);
  }
  if (y < 104 || y > 375) return 0;
  int colour = 14;
  if (in(8, 343, 112, 367)) colour = 2;
  if (in(12, 339, 116, 363)) colour = 0;
  for (int top : {140, 200, 260, 320})
    if (in(348, 363, top, top + 19)) colour = 1;
  return colour;
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    // What the text mode had in an entry the program uses: the mode switch
    // replaces it, so this is not what comes back at the end.
    DisplayWriteDac(20, kOddColour);
  }
};

TEST_F(Display, OpensWithThePanelBackground) {
  std::fill(VMEM, VMEM + kScreenCellCount, 0xFFFFFFFFu);   // the mode switch clears what was there
  ASSERT_EQ(InitGraph(), 0);
  EXPECT_EQ(DisplayGetMode(), kMode640x480x16);
  EXPECT_FALSE(HeadlessBlanked());
  PresentScreen();
  const uint8_t* frame = HeadlessFrameIndex();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(GetPixel(x, y), ExpectedScreen(x, y)) << x << "," << y;
      ASSERT_EQ(frame[y * 640 + x], ExpectedScreen(x, y)) << "presented " << x << "," << y;
    }
  const struct {
    int x, y, colour;
  } spots[] = {{12, 150, 0}, {9, 150, 2}, {6, 150, 14}, {355, 150, 1}, {355, 170, 14}, {100, 50, 0}, {500, 110, 14}};
  for (const auto& s : spots) {
    EXPECT_EQ(GetPixel(s.x, s.y), s.colour) << s.x << "," << s.y;
    EXPECT_EQ(frame[s.y * 640 + s.x], s.colour) << "presented " << s.x << "," << s.y;
  }
  CloseGraph();
}

TEST_F(Display, LoadsThePaletteInTheHardwareOrder) {
  uint8_t defaults[256][3];
  VgaDefaultDac(defaults);
  ASSERT_EQ(InitGraph(), 0);
  const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(SameRgb(Dac(entries[k]), PALETTE[k])) << "colour " << k;
    EXPECT_TRUE(SameRgb(OLDPALETTE[k], defaults[entries[k]])) << "saved colour " << k;
  }
  const uint8_t dark_cyan[3] = {0, 40, 40}, dark_red[3] = {40, 0, 0};
  EXPECT_TRUE(SameRgb(Dac(20), dark_cyan));
  EXPECT_TRUE(SameRgb(Dac(56), dark_red));
  EXPECT_TRUE(SameRgb(Dac(6), defaults[6])) << "an entry no colour uses";
  PresentScreen();
  EXPECT_EQ(HeadlessFrameRgb()[150 * 640 + 9], 0x0000A2u);   // dark blue, level 40
  EXPECT_EQ(HeadlessFrameRgb()[150 * 640 + 6], 0xC3C3C3u);   // light grey, level 48
  CloseGraph();
}

TEST_F(Display, ClosesBackToTheModeAndPaletteFoundAfterTheSwitch) {
  uint8_t defaults[256][3];
  VgaDefaultDac(defaults);
  ASSERT_EQ(InitGraph(), 0);
  EXPECT_EQ(VIDEOMODE, kTextMode);
  EXPECT_EQ(HeadlessDelayedMs(), 400u);
  CloseGraph();
  EXPECT_EQ(DisplayGetMode(), kTextMode);
  EXPECT_FALSE(HeadlessBlanked());
  EXPECT_EQ(HeadlessDelayedMs(), 800u);
  for (int e = 0; e < kDacEntries; ++e) EXPECT_TRUE(SameRgb(Dac(e), defaults[e])) << "entry " << e;
  for (int a = 0; a < kScreenCellCount; ++a) ASSERT_EQ(VMEM[a], 0u) << "screen cell " << a;
  for (int i = 0; i < kBanks; ++i) EXPECT_EQ(VRAM[i], nullptr);
}

// Without the 640 x 480 mode the start-up goes on; the old mode and its
// palette stay and are what the close leaves.
TEST_F(Display, WithoutTheModeKeepsTheOldModeAndPalette) {
  HeadlessModeAvailable(false);
  uint8_t before[256][3];
  std::memcpy(before, HeadlessDac(), sizeof before);
  EXPECT_EQ(InitGraph_(&PALETTE[0][0]), 1);
  EXPECT_EQ(DisplayGetMode(), kTextMode);
  EXPECT_FALSE(HeadlessBlanked());
  EXPECT_EQ(HeadlessDelayedMs(), 400u);
  CloseGraph_();
  HeadlessReset();
  HeadlessModeAvailable(false);
  DisplayWriteDac(20, kOddColour);
  EXPECT_EQ(InitGraph(), 0);
  EXPECT_EQ(std::memcmp(HeadlessDac(), before, sizeof before), 0);
  CloseGraph();
  EXPECT_EQ(DisplayGetMode(), kTextMode);
  EXPECT_FALSE(HeadlessBlanked());
  EXPECT_EQ(std::memcmp(HeadlessDac(), before, sizeof before), 0) << "the text mode's colours are kept";
}

TEST_F(Display, NoMemoryLeavesTheDisplayUntouched) {
  for (int granted = 0; granted < kBanks; ++granted) {
    HeadlessReset();
    HeadlessFailAllocAfter(granted);
    EXPECT_EQ(InitGraph(), 1) << granted;
    EXPECT_EQ(DisplayGetMode(), kTextMode);
    EXPECT_EQ(HeadlessDelayedMs(), 0u);
    for (int i = 0; i < kBanks; ++i) {
      EXPECT_EQ(vbuf[i], nullptr);   // what was granted went back (the leak check sees the rest)
      EXPECT_EQ(VRAM[i], nullptr);
    }
  }
  HeadlessReset();
  HeadlessFailAllocAfter(kBanks);
  ASSERT_EQ(InitGraph(), 0);
  CloseGraph();
}

TEST_F(Display, BanksStartAtA16ByteBoundaryInsideTheirBlocks) {
  ASSERT_EQ(InitGC(), 0);
  for (int i = 0; i < kBanks; ++i) {
    auto block = reinterpret_cast<uintptr_t>(vbuf[i]), bank = reinterpret_cast<uintptr_t>(VRAM[i]);
    EXPECT_EQ(bank % 16, 0u);
    EXPECT_LT(bank - block, 16u);
    EXPECT_LE(bank + kBankCells * sizeof(uint32_t), block + kBankBlockBytes);
  }
  CloseGC();
}

}  // namespace
