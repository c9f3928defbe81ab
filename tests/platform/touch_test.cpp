// The mouse and fingers on the drawn panel, on a real X server (Xvfb): the
// window at its own size and at twice it, presses through xdotool and finger
// events pushed through SDL into the window's own event handling. Without Xvfb
// these tests are skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/linux/linux.h"
#include "platform/wait.h"
#include "support/process.h"
#include "support/window_loop.h"

namespace {
// Screen pixels inside the drawn keys F1..F4 and the switch plate's halves.
struct Spot {
  int x, y;
};
constexpr Spot kF1 = {392, 150}, kF3 = {370, 247}, kF4 = {415, 354};
constexpr Spot kPlateLeft = {449, 300}, kPlateRight = {607, 190};
constexpr Spot kBesideKeys = {420, 150}, kPicture = {100, 100};

class Touch : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb("1600x1200x24"); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    setenv("DISPLAY", x_.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    id_ = OpenWindowOn(x_);
    ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
    ASSERT_FALSE(id_.empty());
    scale_ = GetParam();
    if (scale_ == 2) {
      // 1400 x 1000: the screen at twice its size from (60, 20), black around.
      X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " 1400 1000");
      ASSERT_TRUE(WaitFor([&] {
        Pump(20);
        return X("xdotool getwindowgeometry " + id_).find("1400x1000") != std::string::npos;
      }, 15000));
      left_ = 60;
      top_ = 20;
    }
    Pump(100);
    hooked.clear();
    KbdSetHook(Hook);
  }
  void TearDown() override {
    KbdSetHook(nullptr);
    Typed();
    DisplaySetMode(0x03);
  }

  static std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  // The window pixel of screen pixel s (its middle at twice the size).
  int Wx(Spot s) const { return left_ + s.x * scale_ + scale_ / 2; }
  int Wy(Spot s) const { return top_ + s.y * scale_ + scale_ / 2; }

  void Mouse(const std::string& what, Spot s) {
    X("xdotool mousemove --window " + id_ + " " + std::to_string(Wx(s)) + " " +
      std::to_string(Wy(s)) + " " + what);
    Pump(150);
  }

  // A finger event as the touch device would give it: position as a fraction
  // of the window.
  void Finger(Uint32 type, SDL_FingerID finger, Spot s) {
    int w = 0, h = 0;
    SDL_Window* window = FindWindow();
    ASSERT_NE(window, nullptr);
    SDL_GetWindowSize(window, &w, &h);
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = static_cast<float>(Wx(s)) / static_cast<float>(w);
    e.tfinger.y = static_cast<float>(Wy(s)) / static_cast<float>(h);
    e.tfinger.pressure = 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ServiceInterrupts();
  }

  static SDL_Window* FindWindow() {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }

  static Xvfb x_;
  std::string id_;
  int scale_ = 1, left_ = 0, top_ = 0;
};
Xvfb Touch::x_;

TEST_P(Touch, AMousePressHoldsTheKeyUntilLiftedWhereverItIsLifted) {
  Mouse("mousedown 1", kF1);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B}));
  Mouse("", kPicture);   // dragged off the key: still held
  EXPECT_EQ(hooked, (std::vector<int>{0x3B}));
  Mouse("mouseup 1", kPicture);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0xBB}));
  EXPECT_EQ(Typed(), (std::vector<int>{})) << "a panel key never reaches the queue";
}

TEST_P(Touch, TapsOnThePlateHalvesTurnTheSwitchLikeTheArrows) {
  Mouse("click 1", kPlateLeft);
  Mouse("click 1", kPlateRight);
  Mouse("click 1", kPlateRight);
  EXPECT_EQ(Typed(), (std::vector<int>{0, 75, 0, 77, 0, 77}));
  EXPECT_EQ(hooked, (std::vector<int>{}));
}

TEST_P(Touch, PressesBesideTheKeysOrWithOtherButtonsDoNothing) {
  Mouse("click 1", kBesideKeys);
  Mouse("click 1", kPicture);
  Mouse("click 3", kF1);
  Mouse("click 2", kPlateRight);
  EXPECT_EQ(hooked, (std::vector<int>{}));
  EXPECT_EQ(Typed(), (std::vector<int>{}));
}

TEST_P(Touch, AKeyHeldByKeyboardAndMouseIsReleasedWhenBothLetGo) {
  X("xdotool windowfocus " + id_);
  Pump(60);
  for (bool key_first : {true, false}) {
    SCOPED_TRACE(key_first);
    hooked.clear();
    X("xdotool keydown F3");
    Pump(100);
    Mouse("mousedown 1", kF3);
    X(std::string("xdotool ") + (key_first ? "keyup F3" : "mouseup 1"));
    Pump(150);
    EXPECT_EQ(hooked.size(), 1u) << "still held by the other";
    X(std::string("xdotool ") + (key_first ? "mouseup 1" : "keyup F3"));
    Pump(150);
    ASSERT_FALSE(hooked.empty());
    EXPECT_EQ(hooked.front(), 0x3D);
    EXPECT_EQ(hooked.back(), 0xBD);
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBD), 1);
  }
}

TEST_P(Touch, TwoFingersHoldTwoKeysAndEachLetsGoOnItsOwn) {
  Finger(SDL_FINGERDOWN, 1, kF3);
  Finger(SDL_FINGERDOWN, 2, kF4);
  Finger(SDL_FINGERUP, 1, kPicture);
  Finger(SDL_FINGERUP, 2, kF4);
  EXPECT_EQ(hooked, (std::vector<int>{0x3D, 0x3E, 0xBD, 0xBE}));
}

TEST_P(Touch, TwoFingersOnOneKeyReleaseItWithTheLast) {
  Finger(SDL_FINGERDOWN, 1, kF1);
  Finger(SDL_FINGERDOWN, 2, kF1);
  Finger(SDL_FINGERUP, 1, kF1);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B}));
  Finger(SDL_FINGERUP, 2, kF1);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0xBB}));
}

TEST_P(Touch, FingerTapsOnThePlateTurnTheSwitch) {
  Finger(SDL_FINGERDOWN, 5, kPlateRight);
  Finger(SDL_FINGERUP, 5, kPlateRight);
  Finger(SDL_FINGERDOWN, 6, kPlateLeft);
  Finger(SDL_FINGERUP, 6, kPicture);
  EXPECT_EQ(Typed(), (std::vector<int>{0, 77, 0, 75}));
}

TEST_P(Touch, LosingTheFocusReleasesTouchHoldsToo) {
  std::string root = X("xwininfo -root");
  size_t at = root.find("Window id: ");
  ASSERT_NE(at, std::string::npos) << root;
  root = root.substr(at + 11, root.find(' ', at + 11) - at - 11);
  X("xdotool windowfocus " + id_);
  Pump(60);
  Finger(SDL_FINGERDOWN, 1, kF1);
  Mouse("mousedown 1", kF4);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0x3E}));
  X("xdotool windowfocus " + root);
  Pump(400);
  ASSERT_EQ(hooked.size(), 4u);
  EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBB), 1);
  EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBE), 1);
  Finger(SDL_FINGERUP, 1, kF1);
  Mouse("mouseup 1", kF4);
  EXPECT_EQ(hooked.size(), 4u) << "not released twice";
}

INSTANTIATE_TEST_SUITE_P(Scales, Touch, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "x"; });
}  // namespace
