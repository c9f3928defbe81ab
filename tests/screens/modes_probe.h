// Reading the menu, editing and mode screens back: the captions they leave in
// Btns, and parts of the picture compared with the same part drawn alone by
// the widget that should have drawn it (a list with its selection, the
// hand-wheel symbol with its mark, the keys, the message strip).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "screens/screen.h"
#include "support/picture.h"
#include "ui/grutil.h"
#include "ui/msg.h"

namespace modes {

// `r` of `shot` against the same rectangle drawn by `draw` over a bare
// background; empty when they agree.
inline std::string Against(const Snapshot& shot, const Rect& r, const std::function<void()>& draw) {
  ScrBkgr();
  draw();
  return FirstDiff(shot, Snapshot::Take(), r);
}

// Places of the elements.
constexpr Rect kKeys = {265, 1, 318, 238};
constexpr Rect kStrip = {8, 203, 263, 231};
constexpr Rect kLabel = {10, 10, 55, 55};
constexpr Rect kPgmLabel = {60, 10, 105, 55};
inline Rect WheelRect(int place) {
  return {HWPos[place].x, HWPos[place].y, HWPos[place].x + 16, HWPos[place].y + 22};
}
inline Rect ListRect(int x, int y, int w, int rows) { return {x, y, x + w, y + 13 * rows + 3}; }

inline void Wheel(int place, uint8_t mode) {
  HandWheel(HWPos[place].x, static_cast<uint8_t>(HWPos[place].y), mode);
}

// The captions: nullptr for none. Bit k of `inS` says that caption k is
// composed in s: the screen may have reused s since, so that caption's text
// is seen on the picture only.
using Keys = std::vector<const char*>;
inline void ExpectKeys(const Snapshot& shot, const Keys& want, unsigned inS = 0) {
  ASSERT_EQ(want.size(), static_cast<size_t>(kBtns));
  for (int k = 0; k < kBtns; ++k) {
    SCOPED_TRACE("caption " + std::to_string(k));
    if (inS >> k & 1)
      EXPECT_EQ(Btns[k], s) << "composed in s";
    else if (!want[k])
      EXPECT_EQ(Btns[k], nullptr);
    else if (!Btns[k])
      ADD_FAILURE() << "no caption, expected \"" << want[k] << "\"";
    else
      EXPECT_STREQ(Btns[k], want[k]);
  }
  EXPECT_EQ(Against(shot, kKeys, [&] { Buttons(want.data()); }), "") << "keys";
}

// The message strip as Msg(mode, msg) draws it.
inline void ExpectStrip(const Snapshot& shot, uint8_t mode, uint8_t msg) {
  EXPECT_EQ(Against(shot, kStrip, [&] { Msg(mode, msg); }), "") << "strip, Msg(" << +mode << ", "
                                                                   << +msg << ")";
}

// The hand-wheel symbols among `places`: a symbol with `mode` at each place of
// `at`, bare background at the others.
struct WheelAt {
  int place;
  uint8_t mode;
};
inline void ExpectWheels(const Snapshot& shot, const std::vector<int>& places,
                         const std::vector<WheelAt>& at) {
  for (int p : places) {
    const WheelAt* w = nullptr;
    for (const WheelAt& a : at)
      if (a.place == p) w = &a;
    SCOPED_TRACE("hand-wheel place " + std::to_string(p));
    if (w)
      EXPECT_EQ(Against(shot, WheelRect(p), [&] { Wheel(p, w->mode); }), "") << "mode " << +w->mode;
    else
      EXPECT_EQ(Against(shot, WheelRect(p), [] {}), "") << "no symbol";
  }
}

}  // namespace modes
