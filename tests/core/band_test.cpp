// The band the panel view shows: whatever the controller sends, whichever keys
// are held and wherever the switch stands, with the diagnostic line, the
// messages and the strip of a lost link, the program draws nothing outside
// it. Every mode byte is played through the whole program on the headless
// platform from records at the ends of their ranges, and each presented
// screen and the video memory behind it are looked at outside the band.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "core/records.h"
#include "graphics/band.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "support/workdir.h"

namespace {
const char* const kArgv[] = {"m74clcd"};
constexpr uint8_t kF1 = 0x3B, kRight = 0x4D, kLeft = 0x4B;
constexpr uint8_t kFills[] = {0x00, 0x7F, 0x80, 0xFF};

bool InBand(int x, int y) {
  return x >= kDrawnBand.x && x < kDrawnBand.x + kDrawnBand.w && y >= kDrawnBand.y &&
         y < kDrawnBand.y + kDrawnBand.h;
}

// The first pixel outside the band that is not black, in the presented screen
// and in the screen's video memory; "" when there is none.
std::string DrawnOutside() {
  const uint8_t* shown = HeadlessFrameIndex();
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (InBand(x, y)) continue;
      const uint32_t cell = VMEM[y * kRowCells + x / 8];
      if (shown[y * kScreenWidth + x] != 0 || (cell >> (7 - x % 8) & 0x01010101u) != 0)
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

// Every 24-bit member of the records at one end, the rest `fill`.
void Records(uint8_t fill, bool high) {
  for (int r = 0; r < kRecords; ++r) std::memset(RecordBytes(r), fill, LEN[r]);
  for (size_t i = 0; i < kRecordMemberCount; ++i) {
    const RecordMember& m = kRecordMembers[i];
    if (m.width != 3) continue;
    uint8_t* p = RecordBytes(m.record) + m.offset;
    p[0] = high ? 0x7F : 0x80;
    p[1] = p[2] = high ? 0xFF : 0x00;
  }
}

class Band : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetRecords();
    ResetCom();
    dir_.Enter("band");
  }
  void TearDown() override { dir_.Leave(); }
  testx::WorkDir dir_;
};

TEST_F(Band, NothingIsEverDrawnOutsideTheBand) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  ASSERT_TRUE(AppPass());
  unsigned held = 0;   // bit k: F(k+1) held
  unsigned positions = 0, pressed = 0;   // switch positions and keys drawn pressed, seen
  for (int rezim = 0; rezim < 256; ++rezim) {
    // 4 fills x 2 ends, and over them the diagnostic line and a lost link on and off.
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE("REZIM " + std::to_string(rezim) + ", case " + std::to_string(k));
      // A new set of keys held each time, the switch one step on, back and forth.
      const unsigned keys = static_cast<unsigned>(rezim * 8 + k) % 16;
      for (int key = 0; key < 4; ++key)
        if ((keys ^ held) >> key & 1) {
          const auto code = static_cast<uint8_t>(kF1 + key);
          keys >> key & 1 ? HeadlessPress(code) : HeadlessRelease(code);
        }
      held = keys;
      HeadlessPress((rezim * 8 + k) / 5 % 2 == 0 ? kRight : kLeft);
      ASSERT_TRUE(AppPass());
      Records(kFills[k % 4], k / 4 % 2 == 1);
      DATA3.REZIM = static_cast<uint8_t>(rezim);
      DATA3.ERROD = static_cast<uint8_t>(rezim * 8 + k);
      DATA3.PARAMETR = static_cast<uint8_t>(rezim + k);
      LCDOn = static_cast<uint8_t>(k & 1);
      ComErr = static_cast<uint8_t>(k >> 1 & 1);
      ASSERT_TRUE(AppPass());
      ASSERT_TRUE(AppPass());   // the lists' scroll positions as the first pass left them
      ASSERT_EQ(DrawnOutside(), "");
      if (FnSwF >= 0 && FnSwF < 5) positions |= 1u << FnSwF;
      pressed |= (Fn1F == 1 ? 1u : 0) | (Fn2F == 1 ? 2u : 0) | (Fn3F == 1 ? 4u : 0) | (Fn4F == 1 ? 8u : 0);
    }
  }
  EXPECT_EQ(positions, 0x1Fu) << "every switch position drawn";
  EXPECT_EQ(pressed, 0xFu) << "every key drawn pressed";
  AppStop();
}

// The band is no larger than what is drawn: its first and last rows and its
// left and right columns hold the panel's background.
TEST_F(Band, TheBandsEdgesAreDrawn) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  ASSERT_TRUE(AppPass());
  const uint8_t* shown = HeadlessFrameIndex();
  const int x0 = kDrawnBand.x, x1 = kDrawnBand.x + kDrawnBand.w - 1;
  const int y0 = kDrawnBand.y, y1 = kDrawnBand.y + kDrawnBand.h - 1;
  for (int x = x0; x <= x1; ++x) {
    EXPECT_NE(shown[y0 * kScreenWidth + x], 0) << "top row, x " << x;
    EXPECT_NE(shown[y1 * kScreenWidth + x], 0) << "bottom row, x " << x;
  }
  for (int y = y0; y <= y1; ++y) {
    EXPECT_NE(shown[y * kScreenWidth + x0], 0) << "left column, y " << y;
    EXPECT_NE(shown[y * kScreenWidth + x1], 0) << "right column, y " << y;
  }
  AppStop();
}
}  // namespace
