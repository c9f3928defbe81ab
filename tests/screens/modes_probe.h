// Reading the menu, editing and mode screens back: the captions they leave in
// Btns, and parts of the picture compared with the same part drawn alone by
// the widget that should have drawn it (a list with its selection, the
// hand-wheel symbol with its mark, the keys, the message strip).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/msg.h"

namespace modes {

constexpr int kW = 320, kH = 240;

// A copy of the picture's cells.
struct Picture {
  std::vector<uint32_t> cells;
  static Picture Take() {
    return {std::vector<uint32_t>(VMEM + kPictureBase, VMEM + kPictureBase + kH * kRowCells)};
  }
  uint8_t At(int x, int y) const {
    uint32_t v = cells[y * kRowCells + x / 8];
    int bit = 7 - x % 8;
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) c = static_cast<uint8_t>(c | ((v >> (8 * p + bit)) & 1) << p);
    return c;
  }
  // The visible 320 x 240, cell by cell.
  bool operator==(const Picture& o) const {
    for (int y = 0; y < kH; ++y)
      if (std::memcmp(&cells[y * kRowCells], &o.cells[y * kRowCells], kW / 8 * sizeof(uint32_t)))
        return false;
    return true;
  }
};

struct Rect {
  int x0, y0, x1, y1;   // inclusive
};

// The first pixel inside `r` that differs, as text; empty when none.
inline std::string Diff(const Picture& a, const Picture& b, const Rect& r) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (a.At(x, y) != b.At(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
               std::to_string(a.At(x, y)) + " instead of " + std::to_string(b.At(x, y));
  return "";
}

// `r` of `shot` against the same rectangle drawn by `draw` over a bare
// background; empty when they agree.
inline std::string Against(const Picture& shot, const Rect& r, const std::function<void()>& draw) {
  ScrBkgr();
  draw();
  return Diff(shot, Picture::Take(), r);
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
inline void ExpectKeys(const Picture& shot, const Keys& want, unsigned inS = 0) {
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
inline void ExpectStrip(const Picture& shot, uint8_t mode, uint8_t msg) {
  EXPECT_EQ(Against(shot, kStrip, [&] { Msg(mode, msg); }), "") << "strip, Msg(" << +mode << ", "
                                                                   << +msg << ")";
}

// The hand-wheel symbols among `places`: a symbol with `mode` at each place of
// `at`, bare background at the others.
struct WheelAt {
  int place;
  uint8_t mode;
};
inline void ExpectWheels(const Picture& shot, const std::vector<int>& places,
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
