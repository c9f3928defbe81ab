// The mouse and fingers on the drawn panel, on a real X server (Xvfb): the
// window at its own size and at twice it, and the panel view fitted to
// 1024 x 768 (1.6 times) and 800 x 480 (1.25 times); presses through xdotool
// and finger events pushed through SDL into the window's own event handling.
// Without Xvfb these tests are skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/region.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/posix/linux.h"
#include "platform/sdl/present.h"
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
// kBesideKeys lies on F1's row, 28 pixels to the right of kF1 (420 - 392), so it misses the key by
// its x alone.
constexpr Spot kBesideKeys = {420, 150}, kPicture = {100, 200};

// A window size and what it shows.
struct Window {
  // Becomes the last part of the test's name, as in AMousePress.../doubled, so it may hold only
  // letters, digits and underscores, and no two entries may share one.
  const char* name;
  int w, h;                  // 0: the window as it opens
  const char *view, *scale;  // M74CLCD_VIEW, M74CLCD_SCALE
};
const Window kWindows[] = {
    {"own_size", 0, 0, "screen", "integer"},
    {"doubled", 1400, 1000, "screen", "integer"},
    {"panel_1024x768_fit", 1024, 768, "panel", "fit"},
    {"panel_800x480_fit", 800, 480, "panel", "fit"},
};

// Each test runs once for each entry of kWindows. The X server is shared by the whole suite, while
// SetUp opens a window for each test and measures where the picture lies in it, so the tests can
// name spots in screen pixels whatever the scale.
class Touch : public ::testing::TestWithParam<Window> {
 protected:
  // The X screen has to hold the largest window, 1400 x 1000, which SetUp moves to the corner 0,0.
  static void SetUpTestSuite() { x_ = StartXvfb("1600x1200x24"); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    setenv("DISPLAY", x_.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const Window& win = GetParam();
    setenv("M74CLCD_VIEW", win.view, 1);
    setenv("M74CLCD_SCALE", win.scale, 1);
    id_ = OpenWindowOn(x_);
    // The settings are wanted only while the window opens; left in the environment, they would
    // reach later tests in this process.
    unsetenv("M74CLCD_VIEW");
    unsetenv("M74CLCD_SCALE");
    ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
    ASSERT_FALSE(id_.empty());
    if (win.w > 0) {
      const std::string size = std::to_string(win.w) + "x" + std::to_string(win.h);
      X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " " + std::to_string(win.w) + " " +
        std::to_string(win.h));
      // xdotool returns before the window has taken its new size, so the X server is asked again
      // until it reports it. Pumping in between lets the window handle its own events meanwhile.
      ASSERT_TRUE(WaitFor([&] {
        Pump(20);
        return X("xdotool getwindowgeometry " + id_).find(size) != std::string::npos;
      }, 15000));
    }
    Pump(100);
    int w = 0, h = 0;
    SDL_GetWindowSize(FindWindow(), &w, &h);
    // Read only after the resize has settled, because Block, Wx and Wy work from this copy. A test
    // that resized the window again would have to read it anew, or its presses would land
    // elsewhere.
    placed_ = PresentPlacement();
    ASSERT_EQ(w, win.w > 0 ? win.w : PresentView().source.w);
    hooked.clear();
    KbdSetHook(Hook);
  }
  // Runs after a skipped or failed SetUp too. The hook goes first, so that nothing is recorded
  // while the window is put away, and Typed empties the queue so that no key is left for the next
  // test.
  void TearDown() override {
    KbdSetHook(nullptr);
    Typed();
    DisplaySetMode(0x03);
  }

  static std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  // The window pixels screen pixel s is drawn on, and the middle one.
  ScreenRect Block(Spot s) const { return ScreenToWindow(placed_, {s.x, s.y, 1, 1}); }
  // The middle keeps clear of the rounding at a block's edges: a block 2 wide at 844 gives 845,
  // and one 1 wide gives its own x, since 1 / 2 is 0.
  int Wx(Spot s) const { return Block(s).x + Block(s).w / 2; }
  int Wy(Spot s) const { return Block(s).y + Block(s).h / 2; }

  void Mouse(const std::string& what, Spot s) { MouseAt(what, Wx(s), Wy(s)); }
  // The move and the button action go in one xdotool command, in that order, so the action happens
  // at the new place. An empty action only moves the pointer.
  void MouseAt(const std::string& what, int x, int y) {
    X("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y) + " " +
      what);
    Pump(150);
  }

  // A finger event as the touch device would give it: position as a fraction
  // of the window.
  void Finger(Uint32 type, SDL_FingerID finger, Spot s) {
    int w = 0, h = 0;
    SDL_Window* window = FindWindow();
    // A failed assertion here leaves only Finger; the calling test goes on and fails at its own
    // checks.
    ASSERT_NE(window, nullptr);
    SDL_GetWindowSize(window, &w, &h);
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    // The half aims at the pixel's centre, so that scaling back by the window size finds the same
    // pixel despite float rounding: 392.5 / 640 * 640 is 392.5, which truncates to 392. A bare 392
    // could come back just below and give 391.
    e.tfinger.x = (static_cast<float>(Wx(s)) + 0.5f) / static_cast<float>(w);
    e.tfinger.y = (static_cast<float>(Wy(s)) + 0.5f) / static_cast<float>(h);
    e.tfinger.pressure = 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The event is already in SDL's own queue, so one pass handles it, and a test can look at
    // hooked right after the call without pumping.
    ServiceInterrupts();
  }

  static SDL_Window* FindWindow() {
    // A window opened later in the same process need not have id 1, so the lowest id known to SDL
    // is taken; null if there is none up to 63.
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }

  static Xvfb x_;
  std::string id_;
  Placement placed_{};
};
Xvfb Touch::x_;

TEST_P(Touch, AMousePressHoldsTheKeyUntilLiftedWhereverItIsLifted) {
  Mouse("mousedown 1", kF1);
  // The hook gets scan codes: 0x3B as F1 goes down, and the same with 0x80 added, 0xBB, as it
  // comes up.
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
  // An arrow arrives as two codes, a 0 and then its scan code: 75 for left, 77 for right. The hook
  // sees nothing of the plate.
  EXPECT_EQ(Typed(), (std::vector<int>{0, 75, 0, 77, 0, 77}));
  EXPECT_EQ(hooked, (std::vector<int>{}));
}

TEST_P(Touch, PressesBesideTheKeysOrWithOtherButtonsDoNothing) {
  Mouse("click 1", kBesideKeys);
  Mouse("click 1", kPicture);
  // These two spots do act on button 1 in the tests above, so here it is the button alone that
  // makes the difference.
  Mouse("click 3", kF1);
  Mouse("click 2", kPlateRight);
  EXPECT_EQ(hooked, (std::vector<int>{}));
  EXPECT_EQ(Typed(), (std::vector<int>{}));
}

TEST_P(Touch, AKeyHeldByKeyboardAndMouseIsReleasedWhenBothLetGo) {
  // Keys go to the window with the focus, whereas the mouse needs only the pointer over it.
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
    // One entry means two things: the mouse press on the held key added no second 0x3D, and the
    // first release sent no 0xBD.
    EXPECT_EQ(hooked.size(), 1u) << "still held by the other: " << ::testing::PrintToString(hooked);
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
  // Finger 1 lifts away from F3 and must still release it: the hold belongs to the finger's id,
  // not to where it ends.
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
  // The id starts 11 characters on, the length of "Window id: ", and runs to the next space.
  root = root.substr(at + 11, root.find(' ', at + 11) - at - 11);
  X("xdotool windowfocus " + id_);
  Pump(60);
  Finger(SDL_FINGERDOWN, 1, kF1);
  Mouse("mousedown 1", kF4);
  EXPECT_EQ(hooked, (std::vector<int>{0x3B, 0x3E}));
  X("xdotool windowfocus " + root);
  Pump(400);
  ASSERT_EQ(hooked.size(), 4u);
  // Both keys must come up once each, but the order of the two releases is left open.
  EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBB), 1);
  EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBE), 1);
  Finger(SDL_FINGERUP, 1, kF1);
  Mouse("mouseup 1", kF4);
  EXPECT_EQ(hooked.size(), 4u) << "not released twice";
}

// The corner window pixels of F2's picture hold it; those just beyond do not.
TEST_P(Touch, TheOutermostWindowPixelsOfAKeyAreTheKey) {
  // At the window's own size the last pixels are x 415 (368 + 48 - 1) and y 234 (186 + 49 - 1); at
  // other sizes the corners follow the scaled rectangle.
  const ScreenRect key = ScreenToWindow(placed_, {368, 186, 48, 49});
  const int left = key.x, right = key.x + key.w - 1, top = key.y, bottom = key.y + key.h - 1;
  for (Spot corner : {Spot{left, top}, Spot{right, top}, Spot{left, bottom}, Spot{right, bottom}}) {
    SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
    hooked.clear();
    MouseAt("mousedown 1", corner.x, corner.y);
    MouseAt("mouseup 1", corner.x, corner.y);
    EXPECT_EQ(hooked, (std::vector<int>{0x3C, 0xBC}));
  }
  hooked.clear();
  // Each spot is one pixel over a single edge and within the key along the other axis, so each of
  // the four edges is tried by itself.
  for (Spot beyond : {Spot{left - 1, top}, Spot{right + 1, bottom}, Spot{left, top - 1},
                      Spot{right, bottom + 1}})
    MouseAt("click 1", beyond.x, beyond.y);
  EXPECT_EQ(hooked, (std::vector<int>{}));
}

INSTANTIATE_TEST_SUITE_P(Windows, Touch, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
