// The dispatcher, the diagnostic line, the start-up screen and the screen of
// a mode without one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/picture.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/msg.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    InitScr();
  }
  // One pass on a cleared picture, so that a screen that draws little is
  // compared on what it drew.
  Snapshot Pass() {
    ClrScr(14);
    Screen();
    return Snapshot::Take();
  }
};

TEST(ScreenTableTest, ModesSelectTheirScreensAndEveryOtherValueScrX) {
  const struct {
    uint8_t rezim;
    ScreenFn screen;
  } modes[] = {
      {0, ScrA1},   {1, ScrE1},   {2, ScrD3},   {3, ScrC},    {4, ScrB3},  {5, ScrJ3},
      {6, ScrD7},   {8, ScrJ1},   {9, ScrD4},   {10, ScrB4},  {11, ScrJ4}, {12, ScrJ2},
      {14, ScrB10}, {16, ScrD10}, {21, ScrD6},  {22, ScrJ6},  {26, ScrB1}, {27, ScrD1},
      {28, ScrB6},  {29, ScrJ5},  {31, ScrB7},  {32, ScrD2},  {33, ScrB2}, {34, Wx},
      {35, Wx},     {38, ScrB11}, {255, ScrJ7},
  };
  ScreenFn want[256];
  for (ScreenFn& f : want) f = ScrX;
  for (const auto& m : modes) want[m.rezim] = m.screen;
  for (int r = 0; r < 256; ++r) EXPECT_EQ(ScreenOf(static_cast<uint8_t>(r)), want[r]) << "REZIM " << r;
}

TEST_F(ScreenTest, InitScrPutsTheStartState) {
  uint8_t* positions[] = {&PgmListCPos, &B10BPos, &B10APos, &PPos, &B1Pos, &B2Pos, &D1Pos, &D2Pos};
  for (uint8_t* p : positions) *p = 7;
  LCDOn = 1;
  ComErr = 1;
  DATA3.REZIM = 3;
  DATA3.ERROD = 22;
  DATA3.BITY = 0xFF;
  DATA3.PROGRAM = 5;
  X = 1234;
  InitScr();
  for (uint8_t* p : positions) EXPECT_EQ(*p, 0);
  EXPECT_EQ(LCDOn, 0);
  EXPECT_EQ(ComErr, 0);
  EXPECT_EQ(DATA3.REZIM, 255);
  EXPECT_EQ(DATA3.ERROD, 0);
  EXPECT_EQ(DATA3.BITY, 0);
  EXPECT_EQ(DATA3.PROGRAM, 5);   // the rest of the records stays
  EXPECT_EQ(X, 1234);            // the held X position survives
}

TEST_F(ScreenTest, EveryPassStartsWithoutCaptions) {
  for (uint8_t rezim : {7, 255}) {
    for (const char*& b : Btns) b = "old";
    DATA3.REZIM = rezim;
    Screen();
    for (int i = 0; i < kBtns; ++i) EXPECT_EQ(Btns[i], nullptr) << "REZIM " << int(rezim) << " entry " << i;
  }
}

// The diagnostic line: the screen as it is without it, then the character
// display at (3, 213) and the three groups of raw status bytes.
TEST_F(ScreenTest, DiagnosticLineShowsTheStatusBytesInHex) {
  const struct {
    uint8_t rezim, program, parametr, errod, aut, zstav, tch;
    const char* groups[3];
  } cases[] = {
      {3, 10, 0, 0, 0, 0, 0, {"03 0A 00 ", "00 00 00 ", "00 "}},
      {200, 0xAB, 0xFF, 0x1F, 0xE0, 0x9A, 0x7C, {"C8 AB FF ", "1F E0 9A ", "7C "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups[0]);
    DATA3.REZIM = c.rezim;
    DATA3.PROGRAM = c.program;
    DATA3.PARAMETR = c.parametr;
    DATA3.ERROD = c.errod;
    DATA3.AUT_STAV = c.aut;
    DATA3.ZSTAV = c.zstav;
    DATA3.TCH_STAV = c.tch;
    std::memcpy(DATA3.LCD1, "DIAGNOSTIC LINE ", 16);
    LCDOn = 0;
    Pass();
    OldLCD(3, 213);
    Text(3, 0, c.groups[0], SMALL, 0);
    Text(57, 0, c.groups[1], SMALL, 0);
    Text(120, 0, c.groups[2], SMALL, 0);
    Snapshot want = Snapshot::Take();
    LCDOn = 1;
    EXPECT_EQ(FirstDiff(Pass(), want), "");
  }
}

TEST_F(ScreenTest, UnknownModeSaysSoCentredAt135) {
  Snapshot text = Drawn([] { CText(135, 95, "UNKNOWN MODE", LARGE, 0); });
  DATA3.REZIM = 7;
  Snapshot first = Pass();
  EXPECT_EQ(FirstDiff(first, text, {1, 95, 265, 118}), "");
  for (uint8_t rezim : {13, 200}) {
    DATA3.REZIM = rezim;
    EXPECT_EQ(FirstDiff(Pass(), first), "") << "REZIM " << int(rezim);
  }
  for (int top : {10, 70, 130, 190}) EXPECT_EQ(PicturePixel(290, top + 30), 3) << "button at " << top;
}

// Without the diagnostic line the screen draws the character display itself;
// with it the line does: the same display either way, and nothing else moves.
TEST_F(ScreenTest, UnknownModeShowsTheCharacterDisplayWhateverLCDOn) {
  DATA3.REZIM = 7;
  std::memcpy(DATA3.LCD1, "AXIS X  1.234   ", 16);
  std::memcpy(DATA3.LCD2, "READY           ", 16);
  LCDOn = 0;
  Snapshot off = Pass();
  Snapshot lcd = Drawn([] { OldLCD(3, 213); });
  EXPECT_EQ(FirstDiff(off, lcd, {3, 213, 105, 236}), "");
  LCDOn = 1;
  Snapshot on = Pass();
  EXPECT_EQ(FirstDiff(on, off, {0, 12, kPicW - 1, kPicH - 1}), "");
}

// The start-up screen ends with the message strip, which tells of a lost link;
// the unknown-mode screen has no strip.
TEST_F(ScreenTest, StartScreenShowsLogoAndMessageStrip) {
  Snapshot logo = Drawn([] {
    LogoBkgr();
    Logo(7, 22, LOGO);
  });
  for (uint8_t err : {0, 1}) {
    SCOPED_TRACE(err ? "link lost" : "link good");
    ComErr = err;
    DATA3.REZIM = 255;
    Snapshot got = Pass();
    EXPECT_EQ(FirstDiff(got, logo, {8, 8, 261, 195}), "");
    Snapshot strip = Drawn([] { Msg(134, 0); });
    EXPECT_EQ(FirstDiff(got, strip, {8, 203, 262, 230}), "");
  }
  ComErr = 1;
  DATA3.REZIM = 7;
  Snapshot got = Pass();
  Snapshot bare = Drawn([] { ScrBkgr(); });
  EXPECT_EQ(FirstDiff(got, bare, {110, 203, 262, 230}), "");
}
}  // namespace
