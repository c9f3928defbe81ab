// The keys both outputs read, named both ways: the window's SDL scan codes
// and the input devices' codes (KMS, through libinput). The same presses and
// lifts, given to each translation, reach the hook as the same set-1 codes
// and the typed-key queue as the same PC codes; the input devices' keys
// carry no modifiers of their own, so Shift, Ctrl, Alt and the locks are
// read from the keys themselves.
#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <vector>

#include "platform/keyboard.h"
#include "platform/posix/linux.h"
#include "support/window_loop.h"

namespace {
struct Key {
  SDL_Scancode window;
  uint16_t device;
};
constexpr Key kF1 = {SDL_SCANCODE_F1, KEY_F1}, kF2 = {SDL_SCANCODE_F2, KEY_F2}, kF3 = {SDL_SCANCODE_F3, KEY_F3},
              kF4 = {SDL_SCANCODE_F4, KEY_F4}, kF5 = {SDL_SCANCODE_F5, KEY_F5}, kEsc = {SDL_SCANCODE_ESCAPE, KEY_ESC},
              kLeft = {SDL_SCANCODE_LEFT, KEY_LEFT}, kRight = {SDL_SCANCODE_RIGHT, KEY_RIGHT},
              kUp = {SDL_SCANCODE_UP, KEY_UP}, kShift = {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT},
              kCtrl = {SDL_SCANCODE_RCTRL, KEY_RIGHTCTRL}, kAlt = {SDL_SCANCODE_LALT, KEY_LEFTALT},
              kM = {SDL_SCANCODE_M, KEY_M}, kCaps = {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK},
              kNum = {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK}, kKp4 = {SDL_SCANCODE_KP_4, KEY_KP4},
              kKpRight = {SDL_SCANCODE_KP_6, KEY_KP6}, kLess = {SDL_SCANCODE_NONUSBACKSLASH, KEY_102ND};

struct Step {
  Key key;
  bool down;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> hook, typed;
};
// Tap: down and up.
std::vector<Step> Tap(std::initializer_list<Key> keys) {
  std::vector<Step> s;
  for (const Key& k : keys) s.insert(s.end(), {{k, true}, {k, false}});
  return s;
}
// Held: `mod` down around the taps of `keys`.
std::vector<Step> With(Key mod, std::initializer_list<Key> keys) {
  std::vector<Step> s = {{mod, true}};
  for (const Step& t : Tap(keys)) s.push_back(t);
  s.push_back({mod, false});
  return s;
}

const Case kCases[] = {
    {"the panel keys", Tap({kF1, kF2, kF3, kF4}), {0x3B, 0xBB, 0x3C, 0xBC, 0x3D, 0xBD, 0x3E, 0xBE}, {}},
    {"F1 held over F2", {{kF1, true}, {kF2, true}, {kF1, false}, {kF2, false}}, {0x3B, 0x3C, 0xBB, 0xBC}, {}},
    {"the switch, F5 and Esc", Tap({kRight, kLeft, kF5, kEsc}),
     {0x4D, 0xCD, 0x4B, 0xCB, 0x3F, 0xBF, 0x01, 0x81}, {0, 77, 0, 75, 0, 63, 27}},
    {"Up", Tap({kUp}), {0x48, 0xC8}, {0, 72}},
    {"Shift+F5", With(kShift, {kF5}), {0x2A, 0x3F, 0xBF, 0xAA}, {0, 88}},
    {"Ctrl+Right", With(kCtrl, {kRight}), {0x1D, 0x4D, 0xCD, 0x9D}, {0, 116}},
    {"Alt+F5", With(kAlt, {kF5}), {0x38, 0x3F, 0xBF, 0xB8}, {0, 108}},
    {"Shift+F1 is still F1", With(kShift, {kF1}), {0x2A, 0x3B, 0xBB, 0xAA}, {}},
    {"a letter, Shift, Caps Lock", [] {
       std::vector<Step> s = Tap({kM});
       for (const Step& t : With(kShift, {kM})) s.push_back(t);
       for (const Step& t : Tap({kCaps, kM, kCaps})) s.push_back(t);
       return s;
     }(), {}, {'m', 'M', 'M'}},
    {"the keypad with and without Num Lock", Tap({kKpRight, kNum, kKp4, kNum}), {}, {0, 77, '4'}},
    {"Alt with the keypad's digits", [] {
       std::vector<Step> s = {{kAlt, true}};
       for (const Step& t : Tap({kKp4})) s.push_back(t);
       s.push_back({kAlt, false});
       return s;
     }(), {}, {4}},
    {"the key beside Shift", Tap({kLess}), {0x56, 0xD6}, {'\\'}},
};

// The modifiers SDL gives a key event: those held, the locks turned on.
struct SdlModifiers {
  uint16_t held = 0, locks = 0;
  uint16_t Of(const Key& k, bool down) {
    const uint16_t bit = k.window == SDL_SCANCODE_LSHIFT   ? KMOD_LSHIFT
                         : k.window == SDL_SCANCODE_RCTRL  ? KMOD_RCTRL
                         : k.window == SDL_SCANCODE_LALT   ? KMOD_LALT
                                                           : 0;
    if (down) held |= bit;
    else held &= static_cast<uint16_t>(~bit);
    if (down && k.window == SDL_SCANCODE_CAPSLOCK) locks ^= KMOD_CAPS;
    if (down && k.window == SDL_SCANCODE_NUMLOCKCLEAR) locks ^= KMOD_NUM;
    return held | locks;
  }
};

void ThroughTheWindow(const std::vector<Step>& steps) {
  SdlModifiers mods;
  for (const Step& s : steps) {
    SDL_Event e = {};
    e.type = s.down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = s.key.window;
    e.key.keysym.mod = mods.Of(s.key, s.down);
    LinuxKeyboardEvent(e);
  }
}

void ThroughTheDevices(const std::vector<Step>& steps) {
  for (const Step& s : steps) LinuxDeviceKey(s.key.device, s.down);
}

class Keys : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    hooked.clear();
    Typed();
    KbdSetHook(Hook);
  }
  void TearDown() override {
    KbdSetHook(nullptr);
    LinuxKeyboardFocusLost();
  }
};

TEST_P(Keys, ReachTheHookAndTheQueueAlikeFromBothOutputs) {
  const bool devices = GetParam() == 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (devices ? ", input devices" : ", window"));
    hooked.clear();
    if (devices) {
      ThroughTheDevices(c.steps);
    } else {
      ThroughTheWindow(c.steps);
    }
    if (!c.hook.empty()) {
      EXPECT_EQ(hooked, c.hook);
    }
    EXPECT_EQ(Typed(), c.typed);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Keys, ::testing::Values(0, 1));

// A panel key held by the window's keyboard and a touch at once: the
// keyboard's repeats are further presses, and the release comes once, when
// the last of the two lets go, in either order.
TEST(KeysAndTouch, AKeyHeldByKeyboardAndTouchIsReleasedOnceWhenBothLetGo) {
  hooked.clear();
  Typed();
  KbdSetHook(Hook);
  auto key = [](Uint32 type, bool repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = SDL_SCANCODE_F3;
    e.key.repeat = repeat ? 1 : 0;
    LinuxKeyboardEvent(e);
  };
  for (bool key_first : {true, false}) {
    SCOPED_TRACE(key_first);
    hooked.clear();
    key(SDL_KEYDOWN, false);
    LinuxTouchHold(0x3D, true);
    key(SDL_KEYDOWN, true);
    EXPECT_EQ(hooked, (std::vector<int>{0x3D, 0x3D})) << "the touch adds no press; a repeat does";
    if (key_first) {
      key(SDL_KEYUP, false);
    } else {
      LinuxTouchHold(0x3D, false);
      key(SDL_KEYDOWN, true);
    }
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBD), 0) << "still held by the other";
    if (key_first) {
      LinuxTouchHold(0x3D, false);
    } else {
      key(SDL_KEYUP, false);
    }
    ASSERT_FALSE(hooked.empty());
    EXPECT_EQ(hooked.back(), 0xBD);
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 0xBD), 1);
  }
  EXPECT_EQ(Typed(), (std::vector<int>{})) << "a panel key never reaches the queue";
  KbdSetHook(nullptr);
  LinuxKeyboardFocusLost();
}

TEST(DeviceKeys, ACodeNoPCKeyHasIsLeftAlone) {
  hooked.clear();
  KbdSetHook(Hook);
  for (uint16_t code : {uint16_t{KEY_MUTE}, uint16_t{KEY_POWER}, uint16_t{0}, uint16_t{KEY_MAX}}) {
    LinuxDeviceKey(code, true);
    LinuxDeviceKey(code, false);
  }
  KbdSetHook(nullptr);
  EXPECT_TRUE(hooked.empty());
  EXPECT_FALSE(KbdHit());
}
}  // namespace
