// The window on a real X server (Xvfb): what it shows, how it scales, and the
// keys it passes to the hook and the typed-key queue. Without Xvfb these tests
// are skipped; the windowless cases run anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/vga.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/posix/linux.h"
#include "platform/tick.h"
#include "platform/wait.h"
#include "png/png.h"
#include "support/picture.h"
#include "support/process.h"
#include "support/stderr_capture.h"
#include "support/window_loop.h"

namespace {
// Sixteen stripes of 40 pixels, colour x / 40 in the upper half and 15 minus
// that in the lower; row 100 alternates colours 1 and 0 pixel by pixel.
std::vector<uint32_t> Stripes() {
  std::vector<uint32_t> cells(kScreenCells);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int c = 0; c < 80; ++c) {
      int colour = c / 5;
      cells[y * 80 + c] = SolidCell(y < 240 ? colour : 15 - colour);
    }
  for (int c = 0; c < 80; ++c) cells[100 * 80 + c] = 0xAA;
  return cells;
}

int StripeColour(int x, int y) {
  if (y == 100) return x % 2 == 0 ? 1 : 0;
  return y < 240 ? x / 40 : 15 - x / 40;
}

// A palette of sixteen distinct colours in the entries the colour indices use.
uint8_t Level(int k, int channel) {
  return static_cast<uint8_t>((k * (4 + 9 * channel) + 3 * channel) % 64);
}

void LoadPalette() {
  for (int k = 0; k < 16; ++k) {
    uint8_t rgb[3] = {Level(k, 0), Level(k, 1), Level(k, 2)};
    DisplayWriteDac(kAttributeEntry[k], rgb);
  }
}

uint32_t Expected(int colour) {
  return static_cast<uint32_t>(VgaLevel8(Level(colour, 0))) << 16 |
         static_cast<uint32_t>(VgaLevel8(Level(colour, 1))) << 8 | VgaLevel8(Level(colour, 2));
}

struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

int tick_count;

class Window : public ::testing::Test {
 protected:
  // Room for the window at twice its size.
  static void SetUpTestSuite() { x_ = StartXvfb("1600x1200x24"); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    setenv("DISPLAY", x_.display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    id_ = OpenWindowOn(x_);
    ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
    ASSERT_FALSE(id_.empty()) << "no window titled m74clcd";
    hooked.clear();
    KbdSetHook(Hook);
  }
  void TearDown() override {
    KbdSetHook(nullptr);
    Typed();
    DisplaySetMode(0x03);
  }

  static std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  Shot Shoot() {
    Pump(100);
    std::string file = ScratchDir() + "/window.png";
    Shot s;
    X("import -window " + id_ + " png:" + file);
    EXPECT_TRUE(ReadPng(file, &s.w, &s.h, &s.rgb));
    unlink(file.c_str());
    if (s.rgb.size() != static_cast<size_t>(s.w) * s.h) s = {};
    return s;
  }

  // Sends keys to the window and lets them arrive.
  void Keys(const std::string& keys) {
    X("xdotool windowfocus " + id_);
    Pump(60);
    X("xdotool " + keys);
    Pump(150);
  }

  static Xvfb x_;
  std::string id_;
};
Xvfb Window::x_;

TEST_F(Window, ShowsThePresentedCellsThroughThePaletteAndBlanksToBlack) {
  LoadPalette();
  std::vector<uint32_t> cells = Stripes();
  DisplayPresent(cells.data());
  Shot s = Shoot();
  ASSERT_EQ(s.w, kScreenWidth);
  ASSERT_EQ(s.h, kScreenHeight);
  auto check = [&](const Shot& shot) {
    for (int x = 0; x < kScreenWidth; x += 7) {
      for (int y : {0, 99, 100, 239, 240, 479}) {
        if (shot.at(x, y) == Expected(StripeColour(x, y))) continue;
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " " << std::hex << shot.at(x, y);
      }
    }
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(check(s));
  DisplayBlank(true);
  s = Shoot();
  ASSERT_EQ(s.rgb.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
  for (uint32_t p : s.rgb) ASSERT_EQ(p, 0u) << "blanked shows black";
  DisplayBlank(false);   // the same cells again, without a new present
  EXPECT_TRUE(check(Shoot()));
}

TEST_F(Window, ModeSwitchClearsToBlackWithTheDefaultPalette) {
  uint8_t rgb[3];
  DisplayReadDac(kAttributeEntry[9], rgb);   // light blue of the EGA colours
  EXPECT_EQ(rgb[0], 21);
  EXPECT_EQ(rgb[1], 21);
  EXPECT_EQ(rgb[2], 63);
  Shot s = Shoot();
  ASSERT_FALSE(s.rgb.empty());
  for (uint32_t p : s.rgb) ASSERT_EQ(p, 0u);
}

TEST_F(Window, ResizedWindowScalesByWholePixelsWithoutBlending) {
  LoadPalette();
  std::vector<uint32_t> cells = Stripes();
  DisplayPresent(cells.data());
  X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " 1400 1000");
  Shot s;
  for (long long deadline = NowMs() + 3000; NowMs() < deadline;) {
    s = Shoot();
    if (s.w == 1400 && s.h == 1000) break;
  }
  ASSERT_EQ(s.w, 1400);
  ASSERT_EQ(s.h, 1000);
  // Twice the size, centred: 1280 x 960 from (60, 20); black around it.
  constexpr int kLeft = 60, kTop = 20;
  EXPECT_EQ(s.at(kLeft - 1, 500), 0u);
  EXPECT_EQ(s.at(700, kTop - 1), 0u);
  EXPECT_EQ(s.at(kLeft + 1280, 500), 0u);
  for (int x = 0; x < kScreenWidth; x += 3)
    for (int y : {0, 100, 239, 240, 479})
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
          ASSERT_EQ(s.at(kLeft + 2 * x + dx, kTop + 2 * y + dy), Expected(StripeColour(x, y)))
              << x << "," << y;
}

TEST_F(Window, KeysReachTheHookAsScanCodesAndTheQueueAsThePCsCodes) {
  struct Case {
    const char* keys;
    std::vector<int> hook;    // empty: not compared
    std::vector<int> typed;
  } cases[] = {
      {"key F1", {0x3B, 0xBB}, {}},
      {"key F2 F3 F4", {0x3C, 0xBC, 0x3D, 0xBD, 0x3E, 0xBE}, {}},
      {"key shift+F1", {0x2A, 0x3B, 0xAA, 0xBB}, {}},
      {"key Right Left F5 Escape", {0x4D, 0xCD, 0x4B, 0xCB, 0x3F, 0xBF, 0x01, 0x81},
       {0, 77, 0, 75, 0, 63, 27}},
      {"type MK?a", {}, {77, 75, 63, 97}},
      {"key Up Delete F10 Return", {}, {0, 72, 0, 83, 0, 68, 13}},
      // The PC's codes with the modifiers; F1..F4 stay the hook's with any.
      {"key shift+F5 ctrl+F5 alt+F5", {}, {0, 88, 0, 98, 0, 108}},
      {"key ctrl+Right ctrl+Left alt+Right alt+Left", {}, {0, 116, 0, 115, 0, 157, 0, 155}},
      {"key ctrl+bracketleft alt+bracketright", {}, {27, 0, 27}},
      {"key shift+m ctrl+m alt+m shift+slash", {}, {77, 13, 0, 50, 63}},
      {"key ctrl+F1 alt+F2 shift+F4", 
       {0x1D, 0x3B, 0x9D, 0xBB, 0x38, 0x3C, 0xB8, 0xBC, 0x2A, 0x3E, 0xAA, 0xBE}, {}},
      // The keypad: cursor keys with Num Lock off, digits with it on.
      {"key KP_Right KP_Left", {}, {0, 77, 0, 75}},
      {"key Num_Lock KP_Right KP_Left Num_Lock", {}, {'6', '4'}},
      {"key Caps_Lock m shift+m Caps_Lock", {}, {77, 109}},
      // Alt with the keypad's digits 0, 2, 7 types character 27.
      {"keydown alt key KP_Insert KP_Down KP_Home keyup alt", {}, {27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    hooked.clear();
    Keys(c.keys);
    if (!c.hook.empty()) {
      EXPECT_EQ(hooked, c.hook);
    }
    EXPECT_EQ(Typed(), c.typed);
  }
}

TEST_F(Window, TypedKeyQueueHoldsFifteenKeysLikeThePCs) {
  Keys("type abcdefghijklmnopqrst");   // twenty keys, nobody reading
  std::vector<int> typed = Typed();
  ASSERT_EQ(typed.size(), 15u);
  EXPECT_EQ(typed.front(), 'a');
  EXPECT_EQ(typed.back(), 'o');
}

TEST_F(Window, LosingTheFocusReleasesAHeldPanelKeyOnce) {
  std::string root = X("xwininfo -root");
  size_t at = root.find("Window id: ");
  ASSERT_NE(at, std::string::npos) << root;
  root = root.substr(at + 11, root.find(' ', at + 11) - at - 11);
  Keys("keydown F1");
  EXPECT_EQ(hooked, (std::vector<int>{0x3B}));
  // The focus goes to the root with the pointer away from the window, so
  // that the keyboard no longer reaches it.
  X("xdotool mousemove 1590 1190 windowfocus " + root);
  Pump(400);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0xBB})) << "released as the focus went";
  X("xdotool keyup F1");
  Pump(150);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0xBB})) << "and not released twice";
}

TEST_F(Window, PointerOverTheWindowDoesNotWakeTheLoop) {
  X("xdotool mousemove --window " + id_ + " 10 10");
  Pump(100);
  std::thread mouse([&] {
    for (int i = 0; i < 10; ++i) X("xdotool mousemove --window " + id_ + " " +
                                   std::to_string(20 + 30 * i) + " " + std::to_string(20 + 20 * i));
  });
  int wakes = 0, ticks = 0;
  TickSetHandler([] { ++tick_count; });
  tick_count = 0;
  long long start = NowMs();
  // The motion is read off the connection, but brings nothing that calls
  // for a pass of the loop.
  while (NowMs() - start < 600) {
    WaitForEvents();
    if (ServiceInterrupts()) ++wakes;
  }
  ticks = tick_count;
  mouse.join();
  TickSetHandler(nullptr);
  EXPECT_LE(wakes, ticks + 3) << "only the tick calls for a pass of an idle loop";
}

TEST(WindowlessDisplay, WithoutADisplayTheModeIsNotTakenAndOneLineSaysSo) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  testx::StderrCapture err;
  DisplaySetMode(kMode640x480x16);
  EXPECT_EQ(DisplayGetMode(), 0x03);
  std::vector<std::string> lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no window"), std::string::npos) << lines[0];
  std::vector<uint32_t> cells(kScreenCells);
  DisplayPresent(cells.data());   // nothing to show on, nothing happens
  DisplayBlank(true);
  DisplayBlank(false);
  EXPECT_FALSE(KbdHit());
}

// The dummy driver delivers no keys: the wait sleeps on the line and the
// tick alone (the input-device watch is tested in wakeup_test).
TEST(WindowlessDisplay, WithoutAConnectionToSleepOnTheWaitDoesNotSpin) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  DisplaySetMode(kMode640x480x16);
  ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
  ASSERT_EQ(LinuxWindowFd(), -1);
  int wakes = 0;
  long long start = NowMs();
  while (NowMs() - start < 300) {
    WaitForEvents();
    ServiceInterrupts();
    ++wakes;
  }
  DisplaySetMode(0x03);
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_LE(wakes, 60);   // about one a tick; a loaded machine only wakes it less
}
}  // namespace
